// velmar-fake-upload-service: the fake upload service as a program, for manual runs.
//
//   velmar-fake-upload-service <CA certificate output path> <storage folder> [port] [host ...]
//
// Makes a test CA (its certificate is written to the given path, for ORVO_NET_EXTRA_CA), starts
// the service on 127.0.0.1 with a certificate for the host names (default "localhost"), prints
// the port and stores every archive it receives in the storage folder until interrupted.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/ProgramOptions.h"
#include "testing/programs/PortNumber.h"
#include "testing/programs/ServerProgram.h"
#include "testing/servers/FakeUploadService.h"

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-fake-upload-service", "<CA certificate path> <storage folder> [port] [host ...]",
        "Starts the fake upload service on 127.0.0.1 with a certificate of a new test CA for the "
        "host\nnames (default localhost), writes the CA's certificate to the path and stores "
        "every archive\nit receives in the folder until interrupted. Port 0 or none: any free "
        "port.");
    options.operands(2);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    const auto& operands = options.operandValues();
    const auto port = orvo::testing::portNumber(operands.size() > 2 ? operands[2] : "0");
    if (!port) {
        std::fprintf(stderr, "velmar-fake-upload-service: not a port number: %s\n",
                     operands[2].c_str());
        return 2;
    }
    const orvo::testing::StopSignals stopSignals;
    const auto hosts = orvo::testing::hostOperands(operands, 3);
    const auto authority = orvo::testing::TestCertificateAuthority::make();
    if (!orvo::testing::writeFileOrSay("velmar-fake-upload-service", operands[0],
                                       authority.certificatePem()) ||
        !orvo::testing::makeFolderOrSay("velmar-fake-upload-service", operands[1])) {
        return 1;
    }
    orvo::testing::FakeUploadService service(authority, hosts, operands[1]);
    std::printf("port %u\n", service.start(*port));
    std::fflush(stdout);
    stopSignals.wait();
    service.stop();
    return 0;
}
