/*
 * Passes uploads to the agent process over a single message channel and turns what the agent
 * reports into delegate calls. A caller's thread connects if necessary, numbers its request and
 * waits on a promise; a reader thread for each connection fulfils that promise from the numbered
 * reply and handles unnumbered messages as events. connectMutex_ is held for the whole of
 * connecting and covers the reader thread, while mutex_ is held briefly for the channel, promises
 * and task tables, and is taken second when both are needed. Completions pass through
 * takeCompletion(), which drops duplicates, then reach the delegate queue, and are acknowledged
 * after the delegate returns.
 */
#include "platform/net/BackgroundSession.h"

#include <unistd.h>

#include <chrono>

#include "platform/dispatch/MutexLock.h"
#include "platform/net/TransferJournal.h"
#include "platform/net/UrlError.h"
#include "platform/net/detail/AgentLauncher.h"
#include "platform/net/detail/AgentProtocol.h"
#include "platform/net/detail/MessageChannel.h"

namespace orvo::net {

namespace {

using detail::TaskRecord;

constexpr auto kAgentStartLimit = std::chrono::seconds(10);
constexpr auto kReplyLimit = std::chrono::seconds(10);
constexpr auto kConnectRetryInterval = std::chrono::milliseconds(10);

// Any text other than the two known states counts as suspended.
TaskState stateOf(const std::string& text) {
    if (text == "running") {
        return TaskState::running;
    }
    return text == "completed" ? TaskState::completed : TaskState::suspended;
}

// A hello answered in the version this session speaks.
bool speaksOurVersion(const Dictionary& reply) {
    // A missing version compares unequal, so an empty answer fails here too. The "tasks" test is
    // what lets handleReply() use at() on that member without an exception.
    return detail::integerMember(reply, "version") == detail::kAgentProtocolVersion &&
           reply.contains("tasks");
}

long long asMember(std::uint64_t identifier) {
    return static_cast<long long>(identifier);
}

}  // namespace

std::shared_ptr<BackgroundSession> BackgroundSession::make(
    SessionConfiguration configuration, std::weak_ptr<BackgroundSessionDelegate> delegate,
    std::shared_ptr<Queue> delegateQueue) {
    if (!delegateQueue) {
        delegateQueue = Queue::makeSerial("orvo.net.background-session.delegate");
    }
    // The constructor is private, so std::make_shared cannot reach it. Connecting waits until the
    // shared_ptr exists because the reader thread calls weak_from_this() while handling the hello.
    auto session = std::shared_ptr<BackgroundSession>(new BackgroundSession(
        std::move(configuration), std::move(delegate), std::move(delegateQueue)));
    // The result is ignored on purpose: a session without an agent is still returned, and each
    // later exchange() or send() tries to connect again.
    session->ensureConnected();
    return session;
}

BackgroundSession::BackgroundSession(SessionConfiguration configuration,
                                     std::weak_ptr<BackgroundSessionDelegate> delegate,
                                     std::shared_ptr<Queue> delegateQueue)
    : configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      delegateQueue_(std::move(delegateQueue)),
      folder_(detail::transferFolderFor(*configuration_.identifier)) {}

BackgroundSession::~BackgroundSession() {
    // Waits for a connection attempt in progress and keeps reader_ stable until it is joined
    // below.
    MutexLock connecting(connectMutex_);
    std::shared_ptr<detail::MessageChannel> channel;
    {
        MutexLock lock(mutex_);
        // Keeps the reader from scheduling a reconnect when the channel ends, and
        // ensureConnected() from opening a new one.
        closing_ = true;
        channel = channel_;
        if (channel) {
            // The agent ends the connection once it has handled all this session sent (the
            // acknowledgements above all), so a session made next never hears of a completion
            // this one took.
            channel->finishSending();
            // The reader needs mutex_ to reset channel_, and the wait releases it meanwhile. If
            // the agent does not hang up within the limit, shutdown() below ends the connection so
            // that the join can finish.
            disconnected_.wait_for(lock.native(), kReplyLimit,
                                   [&]() ORVO_REQUIRES(mutex_) { return channel_ != channel; });
        }
    }
    if (channel) {
        channel->shutdown();
    }
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Blocks the caller until the agent replies or the limits run out. Without a usable reply the task
// gets identifier 0 and stays out of tasks_; resumeTask() and cancelTask() recognise that 0 and
// fail it locally.
std::shared_ptr<UploadTask> BackgroundSession::uploadTask(UrlRequest request,
                                                          const std::string& file) {
    // Merged before the request is serialised, so the agent and the task's own copy of the request
    // carry the same headers.
    request.headers = configuration_.headersFor(request);
    Value requestValue = detail::requestToValue(request);
    // The request's own interval wins over the configuration's: with 30 s on the request and 60 s
    // configured, the agent is sent 30.0.
    const auto timeout = request.timeoutInterval.value_or(configuration_.timeoutIntervalForRequest);
    requestValue.dictionary()->emplace("timeout", std::chrono::duration<double>(timeout).count());
    const auto reply =
        exchange(Dictionary{{"op", "create"}, {"request", requestValue}, {"file", file}});
    const auto identifier = reply ? detail::integerMember(*reply, "task") : std::nullopt;
    auto task = std::shared_ptr<UploadTask>(
        new UploadTask(identifier ? static_cast<std::uint64_t>(*identifier) : 0, std::move(request),
                       file, TaskState::suspended, weak_from_this()));
    if (identifier) {
        MutexLock lock(mutex_);
        tasks_[task->taskIdentifier()] = task;
    }
    return task;
}

// The exchange blocks the calling thread; only the completion is asynchronous. It runs even when
// the agent gave no reply, then with an empty list.
void BackgroundSession::getTasks(TasksCompletion completion) {
    const auto reply = exchange(Dictionary{{"op", "tasks"}});
    std::vector<std::shared_ptr<UploadTask>> tasks;
    // Without a reply the iterator is a placeholder that must not be compared, which is why the
    // condition below tests reply first.
    const auto it = reply ? reply->find("tasks") : Dictionary::const_iterator();
    if (reply && it != reply->end() && it->second.isArray()) {
        for (const auto& value : *it->second.array()) {
            // Unreadable records are skipped. taskFor() returns the object already held for an
            // identifier, so callers see the same UploadTask each time.
            if (auto record = TaskRecord::fromValue(value)) {
                tasks.push_back(taskFor(*record));
            }
        }
    }
    delegateQueue_->async(
        [completion = std::move(completion), tasks = std::move(tasks)] { completion(tasks); });
}

void BackgroundSession::resumeTask(const std::shared_ptr<UploadTask>& task) {
    if (task->taskIdentifier() == 0) {
        deliverLocalFailure(task);
        return;
    }
    send(Dictionary{{"op", "resume"}, {"task", asMember(task->taskIdentifier())}});
}

void BackgroundSession::cancelTask(const std::shared_ptr<UploadTask>& task) {
    if (task->taskIdentifier() == 0) {
        deliverLocalFailure(task);
        return;
    }
    send(Dictionary{{"op", "cancel"}, {"task", asMember(task->taskIdentifier())}});
}

// Returns true at once when a channel exists. Callers that arrive together queue on connectMutex_,
// so one of them connects or launches the agent and the rest find its channel.
bool BackgroundSession::ensureConnected() {
    MutexLock connecting(connectMutex_);
    {
        MutexLock lock(mutex_);
        if (channel_ || closing_) {
            return channel_ != nullptr;
        }
    }
    if (connectOnce()) {
        return true;
    }
    // No agent serves the folder (or one was just leaving): start one and wait for it to listen.
    if (!detail::AgentLauncher::launch(folder_).ok()) {
        return false;
    }
    // The limit is checked only between attempts, and one attempt may itself wait kReplyLimit for
    // the hello, so the call can last longer than kAgentStartLimit.
    const auto limit = std::chrono::steady_clock::now() + kAgentStartLimit;
    while (std::chrono::steady_clock::now() < limit) {
        if (connectOnce()) {
            return true;
        }
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
    return false;
}

// Connects and says hello.
bool BackgroundSession::connectOnce() {
    // Only an agent of this user, listening in this user's private folder, hears the uploads.
    std::shared_ptr<detail::MessageChannel> channel =
        detail::isPrivateFolder(folder_)
            ? detail::MessageChannel::connect(detail::agentSocketPath(folder_), ::getuid())
            : nullptr;
    if (!channel) {
        return false;
    }
    // The previous reader has already reset channel_, or ensureConnected() would have returned
    // early. Joining under connectMutex_ means that the reader thread must never call
    // ensureConnected() itself.
    if (reader_.joinable()) {
        reader_.join();  // the reader of the previous connection has ended
    }
    std::int64_t seq = 0;
    std::future<Dictionary> reply;
    {
        // The channel and the promise are registered before the reader starts. Otherwise a quick
        // reply would find no promise, and a reader that ended at once would leave a dead channel_
        // set for good.
        MutexLock lock(mutex_);
        channel_ = channel;
        established_ = false;
        // Hellos share the numbering of other requests: the first connection's hello is 1, two
        // exchanges take 2 and 3, and a reconnect's hello is 4.
        seq = helloSeq_ = nextSeq_++;
        reply = replies_[seq].get_future();
    }
    // The thread uses a plain this pointer, which holds because the destructor joins it before the
    // members go.
    reader_ = std::thread([this, channel] { readMessages(channel); });
    const bool answered =
        channel->send(Dictionary{
            {"op", "hello"}, {"seq", seq}, {"version", detail::kAgentProtocolVersion}}) &&
        reply.wait_for(kReplyLimit) == std::future_status::ready && speaksOurVersion(reply.get());
    if (!answered) {
        // Ends the reader's receive loop. Once joined, it has reset channel_, so the next attempt
        // starts clean; established_ is still false, so it schedules no reconnect.
        channel->shutdown();
        reader_.join();
        return false;
    }
    MutexLock lock(mutex_);
    // The agent may have answered and left already, in which case the reader has reset channel_
    // and the flag must stay false. A true result therefore does not promise a live channel, and
    // callers look at channel_ again.
    established_ = channel_ == channel;
    return true;
}

// Sends a numbered request and waits for its reply; nullopt covers no connection, a failed send, a
// time-out and a lost agent. It must not run on the reader thread, which is the one that fulfils
// the promise.
std::optional<Dictionary> BackgroundSession::exchange(Dictionary message) {
    if (!ensureConnected()) {
        return std::nullopt;
    }
    std::shared_ptr<detail::MessageChannel> channel;
    std::future<Dictionary> reply;
    {
        MutexLock lock(mutex_);
        // Checked under the same lock that registers the promise. The reader resets channel_ and
        // empties replies_ in one locked step, so a promise added while channel_ is set is sure to
        // be answered or released.
        if (!channel_) {
            return std::nullopt;
        }
        channel = channel_;
        const std::int64_t seq = nextSeq_++;
        message["seq"] = seq;
        reply = replies_[seq].get_future();
    }
    if (!channel->send(message) || reply.wait_for(kReplyLimit) != std::future_status::ready) {
        return std::nullopt;
    }
    Dictionary answer = reply.get();
    // A real reply contains at least its "seq", so an empty dictionary can only be the reader's
    // sign that the agent went away.
    return answer.empty() ? std::nullopt : std::optional(std::move(answer));
}

void BackgroundSession::send(const Dictionary& message) {
    if (!ensureConnected()) {
        return;
    }
    std::shared_ptr<detail::MessageChannel> channel;
    {
        MutexLock lock(mutex_);
        channel = channel_;
    }
    if (channel) {
        channel->send(message);
    }
}

void BackgroundSession::readMessages(std::shared_ptr<detail::MessageChannel> channel) {
    while (auto message = channel->receive()) {
        // Only replies carry "seq"; whatever the agent sends unasked is an event.
        if (message->contains("seq")) {
            handleReply(*message);
        } else {
            handleEvent(*message);
        }
    }
    bool reconnect = false;
    {
        MutexLock lock(mutex_);
        if (channel_ == channel) {
            channel_.reset();
            // Only an agent that answered went away: connectOnce() itself deals with one that
            // ended before it answered.
            reconnect = established_ && !closing_;
            established_ = false;
            disconnected_.notify_all();
        }
        // handleReply() erases each promise it fulfils, so none here has a value yet; setting one
        // twice would throw. This wakes waiting callers without their sitting out the time limit.
        for (auto& [seq, promise] : replies_) {
            promise.set_value(Dictionary{});  // an empty answer: the agent went away
        }
        replies_.clear();
    }
    if (reconnect) {
        // The agent went away during the session's life: find it again (or a new one) from
        // another thread, since connecting joins this one.
        Queue::global()->async([weak = weak_from_this()] {
            if (auto session = weak.lock()) {
                session->ensureConnected();
            }
        });
    }
}

void BackgroundSession::handleReply(const Dictionary& message) {
    // Request numbers begin at 1, so the fallback 0 matches neither a promise nor the hello.
    const auto seq = detail::integerMember(message, "seq").value_or(0);
    bool hello = false;
    {
        MutexLock lock(mutex_);
        hello = seq == helloSeq_;
    }
    // Applied before the promise is fulfilled, so the known tasks are registered and missed
    // completions queued by the time connectOnce() returns. mutex_ is not held here because
    // taskFor() and takeCompletion() lock it themselves.
    if (hello && speaksOurVersion(message)) {
        applyRecords(message.at("tasks"), true);
    }
    MutexLock lock(mutex_);
    if (auto it = replies_.find(seq); it != replies_.end()) {
        it->second.set_value(message);
        replies_.erase(it);
    }
}

void BackgroundSession::handleEvent(const Dictionary& message) {
    const auto event = detail::textMember(message, "event").value_or("");
    const auto identifier =
        static_cast<std::uint64_t>(detail::integerMember(message, "task").value_or(0));
    // A completion carries a whole record, so it can be delivered even for a task this session has
    // not seen. Progress carries only numbers and is dropped for an unknown task.
    if (event == "complete") {
        const auto it = message.find("record");
        auto record = it == message.end() ? std::nullopt : TaskRecord::fromValue(it->second);
        if (record) {
            auto task = taskFor(*record);
            if (takeCompletion(task, *record)) {
                deliverCompletion(task);
            }
        }
        return;
    }
    if (event != "progress") {
        return;
    }
    std::shared_ptr<UploadTask> task;
    {
        MutexLock lock(mutex_);
        if (auto it = tasks_.find(identifier); it != tasks_.end()) {
            task = it->second;
        }
    }
    if (!task) {
        return;
    }
    const auto sent = detail::integerMember(message, "sent").value_or(0);
    const auto total = detail::integerMember(message, "total").value_or(0);
    // Read before recordProgress() replaces the old count: with 4096 bytes counted and 10000 now
    // sent, the increment is 5904.
    const auto increment = sent - task->countOfBytesSent();
    task->recordProgress(sent, total);
    delegateQueue_->async([weak = weak_from_this(), task, increment, sent, total] {
        auto session = weak.lock();
        auto delegate = session ? session->delegate_.lock() : nullptr;
        if (delegate) {
            delegate->didSendBodyData(*session, task, increment, sent, total);
        }
    });
}

void BackgroundSession::applyRecords(const Value& records, bool deliverCompleted) {
    if (!records.isArray()) {
        return;
    }
    bool deliveredAny = false;
    for (const auto& value : *records.array()) {
        const auto record = TaskRecord::fromValue(value);
        if (!record) {
            continue;
        }
        auto task = taskFor(*record);
        if (deliverCompleted && takeCompletion(task, *record)) {
            deliverCompletion(task);
            deliveredAny = true;
        }
    }
    // Queued behind the completions above, and skipped when this batch delivered none.
    if (deliveredAny) {
        delegateQueue_->async([weak = weak_from_this()] {
            auto session = weak.lock();
            auto delegate = session ? session->delegate_.lock() : nullptr;
            if (delegate) {
                delegate->didFinishEvents(*session);
            }
        });
    }
}

std::shared_ptr<UploadTask> BackgroundSession::taskFor(const TaskRecord& record) {
    MutexLock lock(mutex_);
    // Inserts an empty slot for a new identifier and fills it under the same lock, so no other
    // thread sees a null task. An existing task is returned unchanged, whatever the record says.
    auto& task = tasks_[record.identifier];
    if (!task) {
        auto request = detail::requestFromValue(record.request);
        task = std::shared_ptr<UploadTask>(new UploadTask(
            record.identifier, request ? *request : UrlRequest(*Url::parse("about:blank")),
            record.file, stateOf(record.state), weak_from_this()));
        task->recordProgress(record.sent, record.total);
    }
    return task;
}

// Records the outcome on the task; false when it is not a completion or was taken already.
bool BackgroundSession::takeCompletion(const std::shared_ptr<UploadTask>& task,
                                       const TaskRecord& record) {
    if (record.state != "completed" || !record.result) {
        return false;
    }
    {
        MutexLock lock(mutex_);
        // The same completion can come as an event and again in the hello after a reconnect. For
        // task 7 the second insert fails and the repeat is dropped.
        if (!delivered_.insert(record.identifier).second) {
            return false;
        }
        tasks_.erase(record.identifier);
    }
    std::optional<HttpResponse> response;
    std::optional<Error> error;
    if (const Value* value = record.result->find("response")) {
        response = detail::responseFromValue(*value);
    }
    if (const Value* value = record.result->find("error")) {
        error = detail::errorFromValue(*value);
    }
    // Guarantees that a completed task has a response or an error for the delegate to look at.
    if (!response && !error) {
        error = urlError(kUrlErrorBadServerResponse, task->originalRequest().url.absoluteString(),
                         "The transfer agent recorded no outcome.");
    }
    task->recordProgress(record.sent, record.total);
    task->recordCompletion(std::move(response), std::move(error));
    return true;
}

void BackgroundSession::deliverCompletion(const std::shared_ptr<UploadTask>& task) {
    // Holds the session weakly, so a queued completion does not keep it alive.
    delegateQueue_->async([weak = weak_from_this(), task] {
        auto session = weak.lock();
        auto delegate = session ? session->delegate_.lock() : nullptr;
        if (!delegate) {
            return;  // not taken: the next session made with the identifier receives it
        }
        delegate->didComplete(*session, task, task->error());
        // The acknowledgement follows didComplete(), so a process that dies inside the delegate
        // has not acknowledged the completion. Identifier 0 means nothing to the agent and is left
        // out.
        if (task->taskIdentifier() != 0) {
            session->send(Dictionary{{"op", "ack"}, {"task", asMember(task->taskIdentifier())}});
        }
    });
}

// Bypasses takeCompletion() because all unreachable tasks share identifier 0, and delivered_ would
// let only the first of them through.
void BackgroundSession::deliverLocalFailure(const std::shared_ptr<UploadTask>& task) {
    task->recordCompletion(std::nullopt,
                           urlError(kUrlErrorUnknown, task->originalRequest().url.absoluteString(),
                                    "The transfer agent could not be reached."));
    deliverCompletion(task);
}

}  // namespace orvo::net
