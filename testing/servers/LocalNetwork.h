// LocalNetwork: what a test needs to speak real HTTPS to the local servers: a fresh test CA whose
// certificate the URL sessions trust (orvo::net::NetworkSettings), host names routed to the
// servers' ports, and a way to run one data task to its end. Header-only, for test executables
// that link orvo::net; everything is undone when it goes away.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "platform/net/NetworkSettings.h"
#include "platform/net/Session.h"
#include "testing/servers/TestCertificateAuthority.h"
#include "testing/support/TemporaryFolder.h"

namespace orvo::testing {

struct Outcome {
    std::string body;
    std::optional<net::HttpResponse> response;
    std::optional<Error> error;
    bool ranOnDelegateQueue = false;
};

class LocalNetwork {
public:
    LocalNetwork() { authority_.writeCertificate(certificatePath()); }
    ~LocalNetwork() { net::NetworkSettings::setForTesting({}, ""); }
    LocalNetwork(const LocalNetwork&) = delete;
    LocalNetwork& operator=(const LocalNetwork&) = delete;

    const TestCertificateAuthority& authority() const { return authority_; }
    std::string certificatePath() const { return (folder_.path() / "ca.pem").string(); }
    const std::filesystem::path& folder() const { return folder_.path(); }

    void route(const std::map<std::string, std::uint16_t>& ports) {
        net::NetworkSettings::setForTesting(ports, certificatePath());
    }

    // A loopback port that nothing listens on.
    static std::uint16_t closedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // Resumes the task made from `request` and waits for its completion.
    static Outcome run(net::Session& session, net::UrlRequest request) {
        std::promise<Outcome> done;
        auto queue = session.delegateQueue();
        auto task = session.dataTask(
            std::move(request),
            [&done, queue](const Data& body, const auto& response, const auto& error) {
                done.set_value(Outcome{std::string(body.begin(), body.end()), response, error,
                                       queue->isCurrent()});
            });
        task->resume();
        auto future = done.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the data task did not complete";
            return Outcome{};
        }
        return future.get();
    }

private:
    TemporaryFolder folder_;
    TestCertificateAuthority authority_ = TestCertificateAuthority::make();
};

}  // namespace orvo::testing
