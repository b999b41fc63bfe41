// orvo-net-upload-child: a short-lived app process for the background-session tests.
//
//   orvo-net-upload-child <device root> <session identifier> <url> <file> <mode>
//
// Makes the background session, starts one upload of the file to the URL (with the three fields
// the upload service wants), prints the task's identifier and then, by mode:
//   exit-after-start     exits at once, leaving the upload to the transfer agent;
//   exit-in-completion   waits for the completion and ends the process inside didComplete(),
//                        before the session could record that the app took it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/net/BackgroundSession.h"

namespace {

class ExitingDelegate : public orvo::net::BackgroundSessionDelegate {
public:
    void didSendBodyData(orvo::net::BackgroundSession&,
                         const std::shared_ptr<orvo::net::UploadTask>&, std::int64_t, std::int64_t,
                         std::int64_t) override {}
    void didComplete(orvo::net::BackgroundSession&, const std::shared_ptr<orvo::net::UploadTask>&,
                     const std::optional<orvo::Error>&) override {
        ::_exit(0);
    }
    void didFinishEvents(orvo::net::BackgroundSession&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: orvo-net-upload-child <root> <identifier> <url> <file> <mode>\n");
        return 2;
    }
    orvo::DeviceRoot::setForTesting(argv[1]);
    const auto url = orvo::Url::parse(argv[3]);
    if (!url) {
        return 2;
    }
    const bool waitForCompletion = std::strcmp(argv[5], "exit-in-completion") == 0;
    auto delegate = std::make_shared<ExitingDelegate>();
    auto session = orvo::net::BackgroundSession::make(
        orvo::net::SessionConfiguration::backgroundConfiguration(argv[2]), delegate);
    orvo::net::UrlRequest request(*url);
    request.httpMethod = "POST";
    request.headers = {{"Auth_Token", "child-token"},
                       {"JX_Person_ID", "42"},
                       {"Form_Response_ID", "7"},
                       {"Content-Type", "application/gzip"}};
    auto task = session->uploadTask(request, argv[4]);
    task->resume();
    std::printf("%llu\n", static_cast<unsigned long long>(task->taskIdentifier()));
    std::fflush(stdout);
    if (waitForCompletion) {
        ::pause();  // the delegate ends the process
    }
    return task->taskIdentifier() == 0 ? 1 : 0;
}
