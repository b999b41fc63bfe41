/*
 * Uploads a 3 MiB archive from a background client to a local HTTP service and checks which
 * notifications come back. The fixture's observers turn each one into a line of text in an event
 * log, and a test blocks on that log until a line with the wanted prefix is there. Faults are
 * queued on the service before the upload they are meant for begins. The log is not emptied within
 * a test, so a second wait needs a prefix that no earlier line matches.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "sync/QVKHTTPClient.h"
#include "sync/QVKPortalError.h"
#include "sync/tests/SyncTestbed.h"
#include "testing/servers/FakeUploadService.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using orvo::testing::FakeUploadService;
using orvo::testing::ServerFault;

// The background client uploading to a local upload service "upload.test", with the upload
// notifications written to an event log: "progress <task> <sent>/<total>", "succeeded <task>" and
// "failed <task> <domain> <code>".
class BackgroundUploadTest : public ::testing::Test {
protected:
    // The observers are registered here, before a test can begin an upload, so the first progress
    // event cannot slip past the log.
    BackgroundUploadTest() {
        // The transfer agent takes the routes it is started with.
        network_.route({{"upload.test", service_.start()},
                        {"closed.test", orvo::testing::LocalNetwork::closedPort()}});
        client_ = QVKHTTPClient::initWithClientType(QVKHTTPClientTypeBackground);
        // The fixed seed gives the same bytes on every run, and their irregular content makes a
        // lost, repeated or swapped block show up in the final comparison.
        std::mt19937 random(7);
        archive_.resize(3 * 1024 * 1024);
        for (auto& byte : archive_) {
            byte = static_cast<char>(random());
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before an upload can read it.
        std::ofstream(archivePath_, std::ios::binary) << archive_;
        auto center = orvo::NotificationCenter::defaultCenter();
        observers_.push_back(center->addObserver(
            QVKUploadProgressNotification, nullptr, nullptr, [this](const auto& notification) {
                const auto task = taskOf(notification);
                events_.add("progress " + std::to_string(task->taskIdentifier()) + " " +
                            std::to_string(task->countOfBytesSent()) + "/" +
                            std::to_string(task->countOfBytesExpectedToSend()));
            }));
        observers_.push_back(center->addObserver(
            QVKUploadSucceededNotification, nullptr, nullptr, [this](const auto& notification) {
                events_.add("succeeded " + std::to_string(taskOf(notification)->taskIdentifier()));
            }));
        observers_.push_back(center->addObserver(
            QVKUploadFailedNotification, nullptr, nullptr, [this](const auto& notification) {
                const auto error = QVKErrorFromValue(notification.userInfo.at(QVKErrorKey));
                // When no error can be read from the notification, the line ends in "?", as in
                // "failed 3 ?", so the comparison in the test fails with readable text and no null
                // is dereferenced.
                events_.add(
                    "failed " + std::to_string(taskOf(notification)->taskIdentifier()) + " " +
                    (error ? error->domain + " " + std::to_string(error->code) : std::string("?")));
            }));
    }

    // The cast is unchecked, so this may be used only for notifications whose object is an upload
    // task.
    static std::shared_ptr<orvo::net::UploadTask> taskOf(const orvo::Notification& notification) {
        return std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
    }

    // The host picks the outcome: "upload.test" reaches the service, while "closed.test" is routed
    // to a port where nothing listens. It must form a valid URL, since the parse result is
    // dereferenced unchecked.
    std::shared_ptr<orvo::net::UploadTask> upload(const std::string& host = "upload.test") {
        orvo::net::UrlRequest request(
            *orvo::Url::parse("https://" + host + "/Mordale/submit?version=1"));
        request.httpMethod = "POST";
        // The form response ID given here is the "7" that the success test expects to find with
        // the stored upload.
        request.headers = {{"Auth_Token", "ut-1"},
                           {"JX_Person_ID", "42"},
                           {"Form_Response_ID", "7"},
                           {"Content-Type", "application/gzip"}};
        return client_->beginUploadWithRequest(std::move(request),
                                               orvo::Url::fileUrl(archivePath_.string()));
    }

    std::string id(const std::shared_ptr<orvo::net::UploadTask>& task) const {
        return std::to_string(task->taskIdentifier());
    }

    // Declaration order matters: the service and the archive path are initialized from network_,
    // so it has to come before them. Destruction runs in reverse, so the client goes first and the
    // log outlives both the client and the observer tokens.
    DeviceSandbox sandbox_;
    synctest::AppBundle bundle_;
    orvo::testing::LocalNetwork network_;
    FakeUploadService service_{network_.authority(), {"upload.test"}, network_.folder() / "stored"};
    std::filesystem::path archivePath_ = network_.folder() / "archive.tar.gz";
    std::string archive_;
    synctest::EventLog events_;
    std::vector<orvo::ObserverToken> observers_;
    std::shared_ptr<QVKHTTPClient> client_;
};

TEST_F(BackgroundUploadTest, ProgressThenSuccessAndTheArchiveArrivesWhole) {
    const auto task = upload();
    ASSERT_NE(task, nullptr);
    const auto events = events_.waitForEventStartingWith("succeeded");
    // With fewer than two events, size() - 2 below would wrap around and the first event could be
    // the last one as well.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "succeeded " + id(task));
    EXPECT_TRUE(events.front().starts_with("progress " + id(task) + " "));
    // The last progress line must count the whole file, "progress <id> 3145728/3145728", so the
    // request body has to be exactly the archive, with no wrapping around it.
    EXPECT_EQ(events[events.size() - 2], "progress " + id(task) + " " +
                                             std::to_string(archive_.size()) + "/" +
                                             std::to_string(archive_.size()));
    // The client's success event and the service's list are separate records, so the test waits
    // for the list as well. The assertion is fatal because front() needs an entry.
    ASSERT_TRUE(service_.waitForUploads(1, synctest::kLimit));
    const auto stored = service_.uploads().front();
    EXPECT_EQ(stored.formResponseId, "7");
    const auto bytes = orvo::Files::read(stored.file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), archive_);
}

TEST_F(BackgroundUploadTest, ARefusingReplyIsAFailedUploadCarryingItsStatus) {
    service_.failNext(FakeUploadService::kSubmitPath, 1, ServerFault::withStatus(500));
    const auto task = upload();
    const auto events = events_.waitForEventStartingWith("failed");
    EXPECT_EQ(events.back(), "failed " + id(task) + " " + QVKHTTPErrorDomain + " 500");

    // The refusal of a request the service cannot read is a failure too.
    service_.failNext(FakeUploadService::kSubmitPath, 1, ServerFault::withStatus(400));
    const auto again = upload();
    // The first failure is still in the log, so waiting for plain "failed" would return at once.
    // With tasks 1 and 2, only "failed 2" makes the test wait for the second one.
    EXPECT_EQ(events_.waitForEventStartingWith("failed " + id(again)).back(),
              "failed " + id(again) + " " + QVKHTTPErrorDomain + " 400");
}

TEST_F(BackgroundUploadTest, ATransportFailureIsAFailedUploadWithItsURLError) {
    const auto task = upload("closed.test");
    // No HTTP reply exists here, so the error has the URL error domain and a connection code,
    // where the refusals above carry the HTTP domain and a status.
    EXPECT_EQ(events_.waitForEventStartingWith("failed").back(),
              "failed " + id(task) + " " + orvo::net::kUrlErrorDomain + " " +
                  std::to_string(orvo::net::kUrlErrorCannotConnectToHost));
}

TEST_F(BackgroundUploadTest, OngoingTasksListTheRunningUpload) {
    // The delay keeps the upload running while the tasks are listed. Its 20 seconds are not waited
    // out, because the test cancels the task.
    service_.failNext(FakeUploadService::kSubmitPath, 1,
                      ServerFault::delayedBy(std::chrono::seconds(20)));
    const auto task = upload();
    // The block captures a copy that shares its state with this one, so a callback arriving after
    // the wait has timed out still writes to live memory.
    synctest::Result<std::vector<std::uint64_t>> listed;
    client_->getOngoingTasks(
        [listed](const auto& dataTasks, const auto& uploadTasks, const auto& downloadTasks) {
            std::vector<std::uint64_t> identifiers;
            for (const auto& upload : uploadTasks) {
                identifiers.push_back(upload->taskIdentifier());
            }
            EXPECT_TRUE(dataTasks.empty());
            EXPECT_TRUE(downloadTasks.empty());
            listed.set(identifiers);
        });
    // A timeout yields an empty optional, which fails this comparison too. Equality also demands
    // that the list holds this one upload and nothing else.
    EXPECT_EQ(listed.wait(), std::optional(std::vector<std::uint64_t>{task->taskIdentifier()}));
    // Cancelling is reported through the failed notification with its own code, not by silence.
    task->cancel();
    EXPECT_EQ(events_.waitForEventStartingWith("failed").back(),
              "failed " + id(task) + " " + orvo::net::kUrlErrorDomain + " " +
                  std::to_string(orvo::net::kUrlErrorCancelled));
}

TEST_F(BackgroundUploadTest, AClientMadeAgainReceivesTheEndOfAnUploadItDidNotSeeEnd) {
    // The service holds the reply back well past the moment the first client is gone.
    service_.failNext(FakeUploadService::kSubmitPath, 1,
                      ServerFault::delayedBy(std::chrono::seconds(2)));
    // Only the identifier's text is kept, so the test itself holds no reference to the task when
    // the client goes away.
    const std::string task = id(upload());
    // Without this reset the new client would be created while the old one still existed, since
    // assignment releases the old object last.
    client_.reset();
    client_ = QVKHTTPClient::initWithClientType(QVKHTTPClientTypeBackground);
    // The observers belong to the fixture and not to a client, so they hear the second one too.
    // The line must carry the identifier that the first client's task had.
    EXPECT_EQ(events_.waitForEventStartingWith("succeeded").back(), "succeeded " + task);
}

// The refusal shows as a null task, so the test needs neither the service nor an existing file at
// the given path.
TEST(ForegroundUploadTest, AForegroundClientStartsNoUploads) {
    DeviceSandbox sandbox;
    const auto client = QVKHTTPClient::initWithClientType(QVKHTTPClientTypeForeground);
    orvo::net::UrlRequest request(*orvo::Url::parse("https://upload.test/Mordale/submit"));
    EXPECT_EQ(client->beginUploadWithRequest(request, orvo::Url::fileUrl("/tmp/x")), nullptr);
}

}  // namespace
