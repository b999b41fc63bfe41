// velmar-fake-upload-service: the fake upload service as a program, for manual runs.
//
//   velmar-fake-upload-service <CA certificate output path> <storage folder> [port] [host ...]
//
// Makes a test CA (its certificate is written to the given path, for ORVO_NET_EXTRA_CA), starts
// the service on 127.0.0.1 with a certificate for the host names (default "localhost"), prints
// the port and stores every archive it receives in the storage folder until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/servers/FakeUploadService.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: velmar-fake-upload-service <CA certificate path> <storage folder> "
                     "[port] [host ...]\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const auto port = static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[3]) : 0);
    std::vector<std::string> hosts(argv + std::min(argc, 4), argv + argc);
    if (hosts.empty()) {
        hosts.push_back("localhost");
    }
    const auto authority = orvo::testing::TestCertificateAuthority::make();
    authority.writeCertificate(argv[1]);
    orvo::testing::FakeUploadService service(authority, hosts, argv[2]);
    std::printf("port %u\n", service.start(port));
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
