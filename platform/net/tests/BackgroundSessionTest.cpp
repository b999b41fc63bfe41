/*
 * Runs background sessions against a local upload service and checks what reaches the delegate,
 * the service and the journal. Recorder collects the delegate's calls under a lock, and the tests
 * wait on it before they look at results. The fixture routes the host name, writes the archive and
 * makes sessions that share one identifier, so a later session in a test meets the journal of the
 * earlier one. A child process plays an app that exits before its upload is settled.
 */
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/net/BackgroundSession.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include "platform/net/UrlError.h"
#include "platform/net/detail/AgentProtocol.h"
#include "platform/net/detail/MessageChannel.h"
#include "testing/servers/FakeUploadService.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/DeviceSandbox.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace orvo::net {
namespace {

using testing::FakeUploadService;
using testing::LocalNetwork;
using testing::ServerFault;

// Upper bound of the waits, which return as soon as their condition holds, so its length costs
// time only when a test fails.
constexpr auto kLimit = std::chrono::seconds(30);
// Also the name of the session's folder under Transfers, where the tests look for the socket and
// the journal.
constexpr const char* kIdentifier = "com.example.uploads";

// Records what the session reports and lets the test wait for it.
class Recorder : public BackgroundSessionDelegate {
public:
    // Values copied out during the delegate call; status is empty when the task ended without a
    // response.
    struct Completion {
        std::uint64_t task;
        std::optional<Error> error;
        std::optional<int> status;
    };
    struct Progress {
        std::int64_t increment, sent, total;
    };

    void didSendBodyData(BackgroundSession&, const std::shared_ptr<UploadTask>&,
                         std::int64_t increment, std::int64_t sent, std::int64_t total) override {
        MutexLock lock(mutex_);
        // Does not notify: the tests read progress after waiting for a completion.
        progress_.push_back({increment, sent, total});
    }
    void didComplete(BackgroundSession& session, const std::shared_ptr<UploadTask>& task,
                     const std::optional<Error>& error) override {
        MutexLock lock(mutex_);
        // Overwritten by each completion, so it tells where the latest one was delivered.
        onDelegateQueue_ = session.delegateQueue()->isCurrent();
        const auto response = task->response();
        completions_.push_back({task->taskIdentifier(), error,
                                response ? std::optional(response->statusCode) : std::nullopt});
        // events_ keeps the order of completions and the end of events relative to each other;
        // progress is left out of it.
        events_.push_back("complete");
        changed_.notify_all();
    }
    void didFinishEvents(BackgroundSession&) override {
        MutexLock lock(mutex_);
        events_.push_back("finished");
        changed_.notify_all();
    }

    // The count covers the recorder's whole life, not just new completions. After kLimit it
    // returns what has arrived, so callers check the size before they index.
    std::vector<Completion> waitForCompletions(std::size_t count) {
        MutexLock lock(mutex_);
        changed_.wait_for(lock.native(), kLimit, [&]() ORVO_REQUIRES(mutex_) { return completions_.size() >= count; });
        return completions_;
    }
    // Like waitForCompletions(), but counts completions and ends of events together.
    std::vector<std::string> waitForEvents(std::size_t count) {
        MutexLock lock(mutex_);
        changed_.wait_for(lock.native(), kLimit, [&]() ORVO_REQUIRES(mutex_) { return events_.size() >= count; });
        return events_;
    }
    std::vector<Progress> progress() {
        MutexLock lock(mutex_);
        return progress_;
    }
    std::vector<std::string> events() {
        MutexLock lock(mutex_);
        return events_;
    }
    bool completedOnDelegateQueue() {
        MutexLock lock(mutex_);
        return onDelegateQueue_;
    }

private:
    Mutex mutex_;
    std::condition_variable changed_;
    std::vector<Completion> completions_;
    std::vector<Progress> progress_;
    std::vector<std::string> events_;
    bool onDelegateQueue_ = false;
};

// Members are built in the order of declaration, and service_ and archive_ both need network_, so
// it has to stay above them. The constructor body runs once the service and the archive's bytes
// exist.
class BackgroundSessionTest : public ::testing::Test {
protected:
    BackgroundSessionTest() {
        // The route has to be in place before a test makes a session, because the session's agent
        // works with the network settings it was started with.
        network_.route({{"upload.test", service_.start()}});
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test uploads it.
        std::ofstream(archive_, std::ios::binary) << archiveBytes_;
    }

    std::shared_ptr<BackgroundSession> makeSession() {
        auto configuration = SessionConfiguration::backgroundConfiguration(kIdentifier);
        // Set on the session and not on the request, so finding it at the service shows that the
        // two sets of headers were merged.
        configuration.additionalHeaders = {{"X-ZQ-API", "1"}};
        return BackgroundSession::make(configuration, recorder_);
    }

    // The service accepts version=1 in the path; version=2 is answered with status 400.
    static UrlRequest uploadRequest(const std::string& path = "/Mordale/submit?version=1") {
        UrlRequest request(*Url::parse("https://upload.test" + path));
        request.httpMethod = "POST";
        // The journal leaves this header's value out while it keeps JX_Person_ID, and the journal
        // tests rely on that difference.
        request.headers = {{"Auth_Token", "token-1"},
                           {"JX_Person_ID", "42"},
                           {"Form_Response_ID", "7"},
                           {"Content-Type", "application/gzip"}};
        return request;
    }

    // Runs the child app process to its end and gives the task identifier it printed.
    std::uint64_t runChild(const std::string& mode) {
        int output[2];
        EXPECT_EQ(::pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's writing end, which is how its task
        // identifier comes back.
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string root = sandbox_.root().string();
        const std::string url = "https://upload.test/Mordale/submit?version=1";
        const std::string file = archive_.string();
        const char* argv[] = {ORVO_NET_UPLOAD_CHILD, root.c_str(), kIdentifier, url.c_str(),
                              file.c_str(),          mode.c_str(), nullptr};
        // Placed ahead of the inherited entries because getenv() commonly returns the first match,
        // so these settings win when the test's own environment has the same names.
        std::vector<std::string> environment{
            std::string(NetworkSettings::kHostMapVariable) + "=" + NetworkSettings::hostMapText(),
            std::string(NetworkSettings::kExtraCertificateAuthorityVariable) + "=" +
                network_.certificatePath()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        // Filled only after environment is complete: a string added later could move the others
        // and leave these pointers dangling.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        pid_t child = 0;
        EXPECT_EQ(posix_spawn(&child, ORVO_NET_UPLOAD_CHILD, &actions, nullptr,
                              const_cast<char**>(argv), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string printed;
        char buffer[64];
        // The read ends when no writer is left, which is why the parent closed its own copy of the
        // writing end first. Reading comes before waitpid(), since a child blocked on a full pipe
        // would never exit.
        for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
            printed.append(buffer, static_cast<size_t>(n));
        }
        ::close(output[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
        // std::stoull throws on empty text, so no output becomes 0, which the callers reject as an
        // identifier.
        return std::stoull(printed.empty() ? "0" : printed);
    }

    std::string storedBytes(const FakeUploadService::Upload& upload) {
        std::ifstream in(upload.file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    DeviceSandbox sandbox_;
    LocalNetwork network_;
    FakeUploadService service_{network_.authority(), {"upload.test"}, network_.folder() / "store"};
    std::filesystem::path archive_ = network_.folder() / "archive.tar.gz";
    // The size, 3145745 bytes, is 17 over a whole number of mebibytes, so the last block is a
    // partial one. The bytes run 0, 138, 25 and so on and repeat after 251, which is no divisor of
    // a power-of-two block size, so a swapped or lost block changes the content.
    std::string archiveBytes_ = [] {
        std::string bytes(3 * 1024 * 1024 + 17, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7919) % 251);
        }
        return bytes;
    }();
    // Shared by the sessions a test makes, so its counts go on from one session to the next.
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(BackgroundSessionTest, UploadStreamsTheFileWithItsHeadersAndReportsProgress) {
    auto session = makeSession();
    auto task = session->uploadTask(uploadRequest(), archive_.string());
    ASSERT_NE(task->taskIdentifier(), 0u);
    EXPECT_EQ(task->state(), TaskState::suspended);
    task->resume();

    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].task, task->taskIdentifier());
    // The description is evaluated only when the expectation fails, that is, when there is an
    // error to describe.
    EXPECT_FALSE(completions[0].error) << completions[0].error->description();
    EXPECT_EQ(completions[0].status, 200);
    EXPECT_TRUE(recorder_->completedOnDelegateQueue());
    EXPECT_EQ(task->state(), TaskState::completed);

    const auto size = static_cast<std::int64_t>(archiveBytes_.size());
    const auto progress = recorder_->progress();
    ASSERT_FALSE(progress.empty());
    // The number of steps is left open, because the agent drops reports that follow too closely.
    // The increments must still add up to the file's size, so no byte is counted twice or left
    // out.
    std::int64_t increments = 0;
    for (const auto& step : progress) {
        increments += step.increment;
        EXPECT_EQ(step.total, size);
    }
    EXPECT_EQ(progress.back().sent, size);
    EXPECT_EQ(increments, size);
    EXPECT_EQ(task->countOfBytesSent(), size);
    EXPECT_EQ(task->countOfBytesExpectedToSend(), size);

    const auto uploads = service_.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].authToken, "token-1");
    EXPECT_EQ(uploads[0].personId, "42");
    EXPECT_EQ(uploads[0].formResponseId, "7");
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of archive.
    EXPECT_TRUE(storedBytes(uploads[0]) == archiveBytes_);
    EXPECT_EQ(service_.requests().at(0).header("X-ZQ-API"), "1");
}

TEST_F(BackgroundSessionTest, TheJournalIsPrivateAndKeepsNoCredentials) {
    auto session = makeSession();
    auto task = session->uploadTask(uploadRequest(), archive_.string());
    ASSERT_NE(task->taskIdentifier(), 0u);
    const auto transfers = sandbox_.root() / "var/mobile/Library/Transfers";
    const auto record =
        transfers / kIdentifier / "tasks" / (std::to_string(task->taskIdentifier()) + ".json");
    // Read while the task is still suspended: the record is written when the task is created, not
    // when it starts.
    std::ifstream in(record);
    const std::string stored(std::istreambuf_iterator<char>(in), {});
    // Finding an ordinary header first shows that the file was read and holds the request; an
    // empty string would pass the next check as well.
    EXPECT_NE(stored.find("JX_Person_ID"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("token-1"), std::string::npos) << stored;
    for (const auto& [path, mode] : {std::pair{transfers, 0700u},
                                     {transfers / kIdentifier, 0700u},
                                     {record.parent_path(), 0700u},
                                     {record, 0600u}}) {
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  static_cast<std::filesystem::perms>(mode))
            << path;
    }

    task->resume();  // the agent holds the token in memory
    ASSERT_EQ(recorder_->waitForCompletions(1).size(), 1u);
    ASSERT_EQ(service_.uploads().size(), 1u);
    EXPECT_EQ(service_.uploads()[0].authToken, "token-1");
}

TEST_F(BackgroundSessionTest, ARunningUploadReadBackWithoutItsCredentialsIsNotSentUnsigned) {
    const auto tasks = sandbox_.root() / "var/mobile/Library/Transfers" / kIdentifier / "tasks";
    std::filesystem::create_directories(tasks);
    // Stands for the record of an agent that ended during the upload. It must exist before the
    // session is made, as the agent loads its journal once, when it starts.
    std::ofstream(tasks / "5.json")
        << R"({"id":5,"state":"running","sent":0,"total":0,"credentialsWithheld":true,"file":")"
        << archive_.string()
        << R"(","request":{"url":"https://upload.test/Mordale/submit?version=1",)"
        << R"("method":"POST","headers":{"JX_Person_ID":"42"}}})";

    auto session = makeSession();
    // The task is never resumed here: the agent tries to restart record 5, sees
    // credentialsWithheld and completes it with an error before curl is involved.
    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].task, 5u);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code, kUrlErrorUserAuthenticationRequired);
    // The error alone would not prove that nothing was sent; an empty request list does.
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(BackgroundSessionTest, TheAgentListensOnlyInsideThePrivateTransferFolder) {
    auto session = makeSession();
    const auto folder = sandbox_.root() / "var/mobile/Library/Transfers" / kIdentifier;
    // Checked without waiting, so making a session has to return with the agent already listening.
    EXPECT_TRUE(std::filesystem::is_socket(folder / "agent.sock"));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    // Changing to another user needs root, so this part is skipped otherwise.
    if (::getuid() == 0) {  // another user cannot even reach the socket
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because after setuid() the process would no longer have the
            // right to change it.
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            // The child leaves through _exit() so that it does not run the parent's test teardown.
            // It reports 0 only if it really changed user and got no channel, so a failed change
            // cannot pass as a refusal.
            const auto channel =
                detail::MessageChannel::connect((folder / "agent.sock").string(), ::getuid());
            ::_exit(dropped && channel == nullptr ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Whatever listens at the agent's socket must answer in the session's protocol version; one that
// does not is not told of uploads, and its claims of finished ones are not believed.
TEST_F(BackgroundSessionTest, AListenerOfAnotherVersionIsNotTrusted) {
    const auto folder = sandbox_.root() / "var/mobile/Library/Transfers" / kIdentifier;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Listening before the session exists makes it find this socket and start no agent at first.
    const int listener = detail::MessageChannel::listen((folder / "agent.sock").string());
    ASSERT_GE(listener, 0);
    // Written by the thread and read after join(), so it needs no lock.
    std::vector<Dictionary> heard;
    std::thread impostor([&] {
        auto channel = detail::MessageChannel::accept(listener, ::getuid());
        ::close(listener);  // answers one session, as a listener that took the socket's place
        // A null channel ends the loop at once, and the check of heard below then fails.
        while (auto message = channel ? channel->receive() : std::nullopt) {
            heard.push_back(*message);
            // A made-up finished upload. If the session believed it, the recorder would get a
            // completion for task 77 besides the real one.
            const Value completed = Dictionary{
                {"id", 77},
                {"request", Dictionary{{"url", "https://upload.test/"}}},
                {"file", archive_.string()},
                {"state", "completed"},
                {"result", Dictionary{{"response", Dictionary{{"url", "https://upload.test/"},
                                                              {"status", 200}}}}}};
            // The reply repeats the request's seq, so the session can match it and has the version
            // as its reason to refuse.
            channel->send(Dictionary{{"seq", detail::integerMember(*message, "seq").value_or(0)},
                                     {"version", 2},
                                     {"tasks", Array{completed}}});
        }
    });

    auto session = makeSession();
    auto task = session->uploadTask(uploadRequest(), archive_.string());
    // The thread ends when the session closes the connection, so this also shows that the session
    // let the listener go.
    impostor.join();
    // A single message means that neither the upload's request nor its file was told to this
    // listener.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(detail::textMember(heard[0], "op"), "hello");
    EXPECT_EQ(detail::integerMember(heard[0], "version"), detail::kAgentProtocolVersion);

    ASSERT_NE(task->taskIdentifier(), 0u) << "the session started an agent of its own";
    task->resume();
    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    // Together with the count of one, this rules out a completion for task 77.
    EXPECT_EQ(completions[0].task, task->taskIdentifier());
    EXPECT_EQ(service_.uploads().size(), 1u);
}

TEST_F(BackgroundSessionTest, AReplyOfAnyStatusIsACompletionWithoutError) {
    auto session = makeSession();
    // The path asks for the version that the service answers with 400. The exchange itself
    // succeeded, so the status is the app's to judge and no error is set.
    session->uploadTask(uploadRequest("/Mordale/submit?version=2"), archive_.string())->resume();

    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].error);
    EXPECT_EQ(completions[0].status, 400);
}

// One row of the table below: drop and missingFile choose the fault, and code is the error
// expected for it. name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct FailureCase {
    std::string name;
    bool drop;
    bool missingFile;
    std::int64_t code;
};

class BackgroundFailureTest : public BackgroundSessionTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BackgroundFailureTest, TransportFailuresCompleteWithTheirError) {
    if (GetParam().drop) {
        // The fault applies to one request and is set before the session exists, so the upload
        // cannot get ahead of it.
        service_.failNext(FakeUploadService::kSubmitPath, 1, ServerFault::dropped());
    }
    auto session = makeSession();
    // The missing file is not refused when the task is made; it shows up as the task's completion.
    const auto file = GetParam().missingFile ? "/nonexistent/archive.tar.gz" : archive_.string();
    session->uploadTask(uploadRequest(), file)->resume();

    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->domain, kUrlErrorDomain);
    EXPECT_EQ(completions[0].error->code, GetParam().code);
    // A dropped connection must not leave a stored upload behind either.
    EXPECT_TRUE(service_.uploads().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BackgroundFailureTest,
    ::testing::Values(FailureCase{"DroppedConnection", true, false, kUrlErrorNetworkConnectionLost},
                      FailureCase{"MissingFile", false, true, kUrlErrorFileDoesNotExist}),
    [](const auto& info) { return info.param.name; });

TEST_F(BackgroundSessionTest, CancelEndsARunningUploadWithTheCancelledError) {
    // The delay of a minute is longer than kLimit, so a completion that arrives within the wait
    // comes from the cancellation and not from a reply.
    service_.failNext(FakeUploadService::kSubmitPath, 1,
                      ServerFault::delayedBy(std::chrono::minutes(1)));
    auto session = makeSession();
    auto task = session->uploadTask(uploadRequest(), archive_.string());
    task->resume();
    // Waiting for the request to arrive makes sure that a transfer is under way; cancelling
    // earlier could take the path for a task that was never started.
    ASSERT_TRUE(service_.waitForRequests(FakeUploadService::kSubmitPath, 1, kLimit));
    task->cancel();

    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code, kUrlErrorCancelled);
}

TEST_F(BackgroundSessionTest, OngoingTasksAreListedUntilTheyEnd) {
    auto session = makeSession();
    auto waiting = session->uploadTask(uploadRequest(), archive_.string());
    auto other = session->uploadTask(uploadRequest(), archive_.string());
    EXPECT_NE(waiting->taskIdentifier(), other->taskIdentifier());

    std::promise<std::vector<std::uint64_t>> listed;
    // Capturing the locals by reference works because get() below blocks until the callback has
    // set the value.
    session->getTasks([&](std::vector<std::shared_ptr<UploadTask>> tasks) {
        std::vector<std::uint64_t> identifiers;
        for (const auto& task : tasks) {
            identifiers.push_back(task->taskIdentifier());
        }
        listed.set_value(identifiers);
    });
    // The order is fixed too: the agent lists tasks by ascending identifier, and waiting was
    // created first.
    EXPECT_EQ(listed.get_future().get(),
              (std::vector<std::uint64_t>{waiting->taskIdentifier(), other->taskIdentifier()}));

    // Neither task was resumed, so the agent has no transfer to stop and completes both records
    // directly.
    waiting->cancel();
    other->cancel();
    // Listing before both completions are in could still find a task that is about to end.
    recorder_->waitForCompletions(2);
    std::promise<std::size_t> remaining;
    session->getTasks([&](auto tasks) { remaining.set_value(tasks.size()); });
    EXPECT_EQ(remaining.get_future().get(), 0u);
}

TEST_F(BackgroundSessionTest, UploadOfAnAppThatExitedIsFinishedAndReportedToItsNextProcess) {
    // The child has exited by the time this returns, so the rest of the upload has no app
    // connected.
    const std::uint64_t started = runChild("exit-after-start");
    ASSERT_NE(started, 0u);
    // Waiting on the service before a session is made shows that the upload did not need one to
    // finish.
    ASSERT_TRUE(service_.waitForUploads(1, kLimit)) << "the agent carried the upload on";
    EXPECT_TRUE(storedBytes(service_.uploads().at(0)) == archiveBytes_);

    auto session = makeSession();
    // This process never created the task: its completion comes from the record that was kept
    // until a session acknowledges it.
    const auto completions = recorder_->waitForCompletions(1);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].task, started);
    EXPECT_FALSE(completions[0].error);
    EXPECT_EQ(completions[0].status, 200);
}

TEST_F(BackgroundSessionTest, CompletionNotTakenByADyingAppIsDeliveredOnceThenEventsFinish) {
    // The child exits inside its completion callback, so the agent keeps the record as not
    // acknowledged.
    const std::uint64_t started = runChild("exit-in-completion");
    ASSERT_NE(started, 0u);

    auto session = makeSession();
    // Two events in this order: the completion left over comes first, and the end of events
    // follows once it is delivered.
    EXPECT_EQ(recorder_->waitForEvents(2), (std::vector<std::string>{"complete", "finished"}));
    EXPECT_EQ(recorder_->waitForCompletions(1).at(0).task, started);
    // Fetched before the reset because the queue is still needed when the session is gone.
    const auto delegateQueue = session->delegateQueue();
    session.reset();
    delegateQueue->sync([] {});  // a delegate call may have held the session: it is gone now

    // Taken now: a later session of the identifier neither gets it again nor lists the task.
    auto later = makeSession();
    std::promise<std::size_t> listed;
    later->getTasks([&](auto tasks) { listed.set_value(tasks.size()); });
    EXPECT_EQ(listed.get_future().get(), 0u);
    // Checked after the later session has answered getTasks(), by which time a second delivery
    // would have had its chance to show.
    EXPECT_EQ(recorder_->events().size(), 2u);

    auto next = later->uploadTask(uploadRequest(), archive_.string());
    // The acknowledged record is gone from the journal, so the next identifier cannot be worked
    // out from the records that remain.
    EXPECT_GT(next->taskIdentifier(), started) << "identifiers are not reused";
}

// The next app may come with other servers (other network settings): the agent that served the
// last one has gone by then, so the new session's uploads follow the new settings.
TEST_F(BackgroundSessionTest, TheNextSessionAfterTheLastOneEndedUploadsWithItsOwnSettings) {
    // Declared outside the block so that the queue outlives the session and can be drained after
    // it.
    std::shared_ptr<Queue> delegateQueue;
    {
        auto session = makeSession();
        delegateQueue = session->delegateQueue();
        session->uploadTask(uploadRequest(), archive_.string())->resume();
        ASSERT_EQ(recorder_->waitForCompletions(1).size(), 1u);
    }
    delegateQueue->sync([] {});  // the completion's delivery held the session: it is gone now
    // Answers for the same host name but stores into its own folder, so the uploads of the two
    // services can be counted apart.
    FakeUploadService other(network_.authority(), {"upload.test"}, network_.folder() / "other");
    // Changed after the first session has ended and before the next is made, so that the new agent
    // starts with the new route.
    network_.route({{"upload.test", other.start()}});

    auto session = makeSession();
    session->uploadTask(uploadRequest(), archive_.string())->resume();
    // Waits for two because the recorder still holds the first session's completion; index 1 is
    // the new one.
    const auto completions = recorder_->waitForCompletions(2);
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_FALSE(completions[1].error) << completions[1].error->description();
    EXPECT_EQ(completions[1].status, 200);
    // An agent left over from the first session would have sent the second upload here and made
    // this count two.
    EXPECT_EQ(service_.uploads().size(), 1u);
    EXPECT_EQ(other.uploads().size(), 1u) << "the upload went to the servers of the new settings";
}

}  // namespace
}  // namespace orvo::net
