/*
 * Moves each upload from a session's message to an outcome kept in the journal. Reader threads
 * turn messages into changes of records_, start() hands a request to the curl engine, and the
 * engine's callbacks return through progressed() and completed(), which broadcast to the connected
 * sessions. records_ holds the tasks known to the agent, transfers_ those curl is working on, so a
 * suspended or finished task is in the first without the second. run() must hold the folder's lock
 * before it touches the socket file, and the accept loop shares mutex_ with the decision to end.
 */
#include "platform/net/detail/TransferAgent.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/AgentProtocol.h"

namespace orvo::net::detail {

namespace {

// Least time between two progress events of one task; the report that reaches the total is sent
// regardless.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Nothing wakes the poll when ending_ is set, so this also bounds how late the accept loop notices
// it.
constexpr int kAcceptPollMilliseconds = 250;

// Waits up to two seconds for the lock, which an agent that is just ending still holds.
bool takeLock(int fd) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock and is worth waiting for; a different
        // error gives up at once.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void log(const std::string& line) {
    std::fprintf(stderr, "orvo-transfer-agent: %s\n", line.c_str());
}

}  // namespace

// journal_ is built from the member folder_, since the parameter has been moved from by then. This
// relies on folder_ being declared before journal_.
TransferAgent::TransferAgent(std::string folder, std::chrono::milliseconds idleLimit)
    : folder_(std::move(folder)), idleLimit_(idleLimit), journal_(folder_) {}

int TransferAgent::run() {
    if (!Files::createDirectory(folder_).ok() || !isPrivateFolder(folder_)) {
        log("the folder is not a private folder of this user: " + folder_);
        return 1;
    }
    // The lock belongs to the open file, so a child process inheriting the descriptor would keep
    // it held after this agent ends; O_CLOEXEC prevents that.
    const int lock = ::open(agentLockPath(folder_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || !takeLock(lock)) {
        return lock < 0 ? 1 : 0;  // another agent serves this folder
    }
    // Removing the socket file is right only with the lock held: before that, it could belong to
    // an agent still serving the folder.
    const std::string socketPath = agentSocketPath(folder_);
    ::unlink(socketPath.c_str());  // left by an agent that did not end cleanly
    const int listener = MessageChannel::listen(socketPath);
    if (listener < 0) {
        log("cannot listen on " + socketPath);
        ::close(lock);
        return 1;
    }
    const int status = serveRequests(listener);
    ::unlink(socketPath.c_str());  // before the lock goes, so the next agent finds no stale file
    ::close(listener);
    ::close(lock);
    return status;
}

int TransferAgent::serveRequests(int listener) {
    {
        // Uploads restarted here may call back on curl's worker at once; those callbacks wait for
        // this lock until the whole journal is loaded.
        MutexLock lock(mutex_);
        for (auto& record : journal_.load()) {
            // Copied first, because the same emplace call moves the record away. start() then
            // works on the map's element, so a failure it records is kept.
            const std::uint64_t identifier = record.identifier;
            auto& stored = records_.emplace(identifier, std::move(record)).first->second;
            if (stored.state == "running") {
                start(stored);  // the agent before this one ended during the upload
            }
        }
    }
    // Accepts only while the lock is held and the agent is not ending, so that no session is
    // accepted after the decision to end: one still waiting in the listener's queue finds the
    // connection closed, and starts the next agent.
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    // Counting from now lets an agent that no session ever reaches end after idleLimit_.
    auto lastBusy = std::chrono::steady_clock::now();
    for (;;) {
        pollfd entry{listener, POLLIN, 0};
        // Polls without the lock, so readers and curl callbacks go on meanwhile. A failed poll
        // counts as no connection.
        const bool pending = ::poll(&entry, 1, kAcceptPollMilliseconds) > 0;
        MutexLock lock(mutex_);
        if (ending_) {
            return 0;
        }
        // The listener is non-blocking, so accept() returns even when the polled connection has
        // gone; waiting here would hold mutex_ against the other threads.
        if (pending) {
            if (std::shared_ptr<MessageChannel> channel =
                    MessageChannel::accept(listener, ::getuid())) {
                auto client = std::make_shared<AgentConnection>(std::move(channel));
                // Listed before its thread starts, so busy() counts the session from here on. The
                // thread's own copy of the pointer keeps the connection alive after serve()
                // removes it from the list.
                clients_.push_back(client);
                std::thread([this, client] { serve(client); }).detach();
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (busy()) {
            lastBusy = now;
        } else if (now - lastBusy >= idleLimit_) {
            return 0;
        }
    }
}

void TransferAgent::endWhenIdle() {
    // Without servedSession_, an agent whose restarted upload finishes before the first session
    // connects would end at once. ending_ is never cleared again.
    if (servedSession_ && !busy()) {
        ending_ = true;
    }
}

bool TransferAgent::busy() const {
    // Suspended and unacknowledged tasks do not count: the next agent reads them from the journal.
    return !clients_.empty() || !transfers_.empty();
}

void TransferAgent::serve(const std::shared_ptr<AgentConnection>& client) {
    while (auto message = client->channel().receive()) {
        handle(*client, *message);
    }
    {
        MutexLock lock(mutex_);
        // Removed before endWhenIdle(), whose busy() would otherwise still count this session.
        std::erase(clients_, client);
        servedSession_ = true;
        endWhenIdle();  // before the session sees its connection end
    }
    client->stop();
}

// Missing members fall back to defaults, and an unknown op is ignored without a reply.
void TransferAgent::handle(AgentConnection& client, const Dictionary& message) {
    const auto op = textMember(message, "op").value_or("");
    const auto seq = integerMember(message, "seq").value_or(0);
    const auto task = integerMember(message, "task").value_or(0);
    // A negative number becomes 0; a plain cast would turn -3 into 18446744073709551613.
    const auto identifier = static_cast<std::uint64_t>(std::max<std::int64_t>(task, 0));
    if (op == "hello") {
        hello(client, seq, message);
    } else if (op == "tasks") {
        MutexLock lock(mutex_);
        client.post(Dictionary{{"seq", seq}, {"tasks", recordValues(false)}});
    } else if (op == "create") {
        create(client, seq, message);
    } else if (op == "resume") {
        resume(identifier);
    } else if (op == "cancel") {
        cancel(identifier);
    } else if (op == "ack") {
        acknowledge(identifier);
    }
}

void TransferAgent::hello(AgentConnection& client, std::int64_t seq, const Dictionary& message) {
    MutexLock lock(mutex_);
    // A message without a version gives an empty optional, which differs from the number and is
    // refused too. The refusal names this agent's version but lists no tasks.
    if (integerMember(message, "version") != kAgentProtocolVersion) {
        client.post(Dictionary{{"seq", seq}, {"version", kAgentProtocolVersion}});
        return;
    }
    // Posted under the lock that made the list, so a completion is either in the list or broadcast
    // after it.
    client.post(Dictionary{
        {"seq", seq}, {"version", kAgentProtocolVersion}, {"tasks", recordValues(true)}});
}

Array TransferAgent::recordValues(bool includeCompleted) const {
    Array values;
    // The map yields the tasks in ascending order of identifier.
    for (const auto& [identifier, record] : records_) {
        if (includeCompleted || record.state != "completed") {
            values.push_back(record.toValue());
        }
    }
    return values;
}

void TransferAgent::create(AgentConnection& client, std::int64_t seq, const Dictionary& message) {
    const auto request = message.find("request");
    const auto file = textMember(message, "file");
    MutexLock lock(mutex_);
    // The request is parsed just to reject an unusable one; the value itself is stored. A reply
    // without "task" tells the session that nothing was created.
    if (request == message.end() || !file || !requestFromValue(request->second)) {
        client.post(Dictionary{{"seq", seq}});
        return;
    }
    Status persisted;
    TaskRecord record;
    record.identifier = journal_.allocateIdentifier(&persisted);
    // A journal that cannot be written does not refuse the task, which goes on from memory.
    if (!persisted.ok()) {
        log("cannot write the journal: " + persisted.error().description());
    }
    record.request = request->second;
    record.file = *file;
    saveRecord(record);
    const auto identifier = record.identifier;
    records_.emplace(identifier, std::move(record));
    client.post(Dictionary{{"seq", seq}, {"task", static_cast<long long>(identifier)}});
}

void TransferAgent::resume(std::uint64_t identifier) {
    MutexLock lock(mutex_);
    const auto it = records_.find(identifier);
    // A repeated resume finds the state changed and does not start a second transfer.
    if (it == records_.end() || it->second.state != "suspended") {
        return;
    }
    it->second.state = "running";
    // Saved before start(), which may complete the record at once; saving afterwards as running
    // would lose that outcome.
    saveRecord(it->second);
    start(it->second);
}

void TransferAgent::cancel(std::uint64_t identifier) {
    MutexLock lock(mutex_);
    const auto it = records_.find(identifier);
    if (it == records_.end() || it->second.state == "completed") {
        return;
    }
    // A running transfer is finished by completed() when curl reports the cancellation; finishing
    // it here as well would announce it twice. A task without a transfer is finished below.
    if (const auto transfer = transfers_.find(identifier); transfer != transfers_.end()) {
        CurlEngine::shared().cancel(transfer->second);  // completes with the cancelled error
        return;
    }
    const auto url = requestFromValue(it->second.request);
    finishRecord(it->second,
                 Dictionary{{"error", errorToValue(urlError(kUrlErrorCancelled,
                                                            url ? url->url.absoluteString() : "",
                                                            "cancelled"))}});
}

void TransferAgent::acknowledge(std::uint64_t identifier) {
    MutexLock lock(mutex_);
    const auto it = records_.find(identifier);
    // An acknowledgement of an unfinished task is ignored, so it cannot drop a running upload.
    if (it != records_.end() && it->second.state == "completed") {
        records_.erase(it);
        if (Status removed = journal_.remove(identifier); !removed.ok()) {
            log("cannot remove an acknowledged task from the journal: " +
                removed.error().description());
        }
    }
}

void TransferAgent::start(TaskRecord& record) {
    const auto request = requestFromValue(record.request);
    if (!request) {
        finishRecord(
            record,
            Dictionary{{"error", errorToValue(urlError(kUrlErrorBadUrl, "", "unusable request"))}});
        return;
    }
    if (record.credentialsWithheld) {
        // Read back from the journal, which keeps no credentials: sending it would go unsigned.
        finishRecord(
            record,
            Dictionary{{"error", errorToValue(urlError(kUrlErrorUserAuthenticationRequired,
                                                       request->url.absoluteString(),
                                                       "The upload's credentials were not kept "
                                                       "past its transfer agent."))}});
        return;
    }
    Transfer transfer(request->url);
    transfer.method = request->httpMethod;
    transfer.headers = request->headers;
    transfer.bodyFile = record.file;
    transfer.idleTimeout = idleTimeoutOf(record.request);
    // The callbacks find the record by identifier, since acknowledge() may have erased it and left
    // a reference dangling.
    const std::uint64_t identifier = record.identifier;
    transfer.onSendProgress = [this, identifier](std::int64_t sent, std::int64_t total) {
        progressed(identifier, sent, total);
    };
    transfer.onComplete = [this, identifier](TransferResult result) {
        completed(identifier, std::move(result));
    };
    record.sent = 0;
    // mutex_ stays held until the entry is stored. Otherwise a quick completion could erase it
    // before it existed, and busy() would stay true for good.
    transfers_[identifier] = CurlEngine::shared().start(std::move(transfer));
}

void TransferAgent::progressed(std::uint64_t identifier, std::int64_t sent, std::int64_t total) {
    MutexLock lock(mutex_);
    const auto it = records_.find(identifier);
    if (it == records_.end()) {
        return;
    }
    it->second.sent = sent;
    it->second.total = total;
    const auto now = std::chrono::steady_clock::now();
    auto& last = lastProgress_[identifier];
    // Reports at 0, 40 and 120 ms give events for the first and third; the record is updated by
    // the second too.
    if (sent < total && now - last < kProgressInterval) {
        return;
    }
    last = now;
    broadcast(Dictionary{{"event", "progress"},
                         {"task", static_cast<long long>(identifier)},
                         {"sent", static_cast<long long>(sent)},
                         {"total", static_cast<long long>(total)}});
}

void TransferAgent::completed(std::uint64_t identifier, TransferResult result) {
    MutexLock lock(mutex_);
    transfers_.erase(identifier);
    lastProgress_.erase(identifier);
    const auto it = records_.find(identifier);
    if (it != records_.end()) {
        it->second.sent = result.bytesSent;
        it->second.total = result.bytesExpectedToSend;
        // A result without an error must carry a response, which is dereferenced unchecked.
        finishRecord(it->second, result.error
                                     ? Dictionary{{"error", errorToValue(*result.error)}}
                                     : Dictionary{{"response", responseToValue(*result.response)}});
    }
    endWhenIdle();  // the outcome is in the journal for the next session
}

void TransferAgent::finishRecord(TaskRecord& record, Value outcome) {
    record.state = "completed";
    record.result = std::move(outcome);
    // A failed save is logged and the completion is still broadcast.
    saveRecord(record);
    broadcast(Dictionary{{"event", "complete"},
                         {"task", static_cast<long long>(record.identifier)},
                         {"record", record.toValue()}});
}

void TransferAgent::saveRecord(const TaskRecord& record) {
    if (Status saved = journal_.save(record); !saved.ok()) {
        log("cannot write the journal: " + saved.error().description());
    }
}

void TransferAgent::broadcast(const Dictionary& message) {
    // Includes sessions that have not said hello yet, as they are listed on being accepted.
    for (const auto& client : clients_) {
        client->post(message);
    }
}

}  // namespace orvo::net::detail
