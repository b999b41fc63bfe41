// velmar-fake-sso: the fake single-sign-on profile service as a program, for manual runs.
//
//   velmar-fake-sso [--local-test-port=PORT] [--user=NAME:PASSWORD:PARTICIPANT]
//                   <CA certificate output path> <server certificate output path> [port] [host ...]
//
// Makes a test CA (its certificate goes to the first path, for ORVO_NET_EXTRA_CA) and a server
// key of version "0" (its certificate goes to the second path: configure it as the built-in
// server certificate), starts the service on 127.0.0.1 with a certificate for the host names
// (default "localhost") and, with --local-test-port, the plain-HTTP local test end point, seeds
// the user (default "tester:secret:1"), prints the ports and serves until interrupted.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/ProgramOptions.h"
#include "testing/programs/PortNumber.h"
#include "testing/programs/ServerProgram.h"
#include "testing/servers/FakeSsoServer.h"

namespace {

struct SeededUser {
    std::string name;
    std::string password;
    std::int64_t participant = 0;
};

std::optional<SeededUser> parseUser(const std::string& text) {
    const auto first = text.find(':');
    const auto last = text.rfind(':');
    if (first == std::string::npos || last == first) {
        return std::nullopt;
    }
    const std::string digits = text.substr(last + 1);
    char* end = nullptr;
    const long long participant = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || participant <= 0) {
        return std::nullopt;
    }
    return SeededUser{text.substr(0, first), text.substr(first + 1, last - first - 1), participant};
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "velmar-fake-sso", "<CA certificate path> <server certificate path> [port] [host ...]",
        "Starts the fake single-sign-on service on 127.0.0.1 with a certificate of a new test CA\n"
        "for the host names (default localhost), writes the CA's certificate and the server key's\n"
        "certificate (key version 0) to the paths, seeds the user and serves until interrupted.\n"
        "Port 0 or none: any free port.");
    options.option(
        {"local-test-port", "PORT", "also serve plain HTTP on 127.0.0.1:PORT (0: any free port)"});
    options.option(
        {"user", "NAME:PASSWORD:PARTICIPANT", "a user to seed (default tester:secret:1)"});
    options.operands(2);
    if (const auto exitStatus = options.parse(argc, argv)) {
        return *exitStatus;
    }
    const auto& operands = options.operandValues();
    const auto port = orvo::testing::portNumber(operands.size() > 2 ? operands[2] : "0");
    const auto plainPort = options.value("local-test-port");
    const bool servePlain = plainPort.has_value();
    const bool plainValid = !servePlain || orvo::testing::portNumber(*plainPort).has_value();
    const std::uint16_t plain =
        servePlain ? orvo::testing::portNumber(*plainPort).value_or(0) : std::uint16_t{0};
    if (!port || !plainValid) {
        std::fprintf(stderr, "velmar-fake-sso: not a port number\n");
        return 2;
    }
    const auto user = parseUser(options.value("user").value_or("tester:secret:1"));
    if (!user) {
        std::fprintf(stderr, "velmar-fake-sso: a user is NAME:PASSWORD:PARTICIPANT\n");
        return 2;
    }
    const orvo::testing::StopSignals stopSignals;
    const auto hosts = orvo::testing::hostOperands(operands, 3);
    const auto authority = orvo::testing::TestCertificateAuthority::make();
    if (!orvo::testing::writeFileOrSay("velmar-fake-sso", operands[0],
                                       authority.certificatePem())) {
        return 1;
    }
    const auto key = orvo::testing::FakeSsoServer::makeServerKey("Velmar Fake Sign-On Key 0");
    if (!orvo::testing::writeFileOrSay("velmar-fake-sso", operands[1], key.certificatePem)) {
        return 1;
    }
    orvo::testing::FakeSsoServer server(authority, hosts);
    server.addKeyVersion("0", key);
    server.addUser(user->name, user->password, user->participant);
    const auto bound = server.start(*port);
    std::printf("port %u\n", bound);
    if (servePlain) {
        const auto plainBound = server.startPlain(plain);
        if (plainBound == 0) {
            std::fprintf(stderr, "velmar-fake-sso: cannot listen on port %u\n", plain);
            return 1;
        }
        std::printf("local test port %u\n", plainBound);
    }
    std::fflush(stdout);
    stopSignals.wait();
    server.stop();
    return 0;
}
