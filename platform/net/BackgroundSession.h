// orvo::net::BackgroundSession: a URL session, named by an identifier, whose uploads go on when
// the app's process has gone.
//
// The uploads run in a transfer agent (its own process, one per identifier and device root,
// started on demand and ending by itself when idle; AgentLauncher.h, TransferAgent.h) that keeps
// a journal under "<device root>/var/mobile/Library/Transfers/<identifier>/". make() connects to
// the agent, starting it when none runs; it speaks only to an agent of its own user, listening in
// that private folder and answering in its protocol version. A session made again with the same
// identifier, in this process or a later one, receives the completions that no session took in the
// meantime, each once, then didFinishEvents(); task identifiers stay the same across processes. A
// completion counts as taken once the delegate's didComplete() has returned; one that no live
// delegate took is delivered again to the next session made with the identifier.
//
// The configuration's additional headers and request time-out are applied to every upload;
// background sessions send no cookies.
//
// Ownership: held by std::shared_ptr; the delegate is held weakly. Destroying the session
// disconnects from the agent once the agent has handled all the session sent (waiting up to ten
// seconds for it); its uploads continue there. Threads: every member may be called from
// any thread; delegate calls and getTasks() completions run on the delegate queue (a serial queue
// of the session's own when none is given). Errors: when the agent cannot be reached, a new task
// gets the identifier 0 and completes with kUrlErrorUnknown once resumed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/net/BackgroundSessionDelegate.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/UploadTask.h"

namespace orvo::net {

namespace detail {
class MessageChannel;
struct TaskRecord;
}  // namespace detail

class BackgroundSession : public std::enable_shared_from_this<BackgroundSession> {
public:
    using TasksCompletion = std::function<void(std::vector<std::shared_ptr<UploadTask>> tasks)>;

    // The configuration must carry an identifier (SessionConfiguration::backgroundConfiguration).
    static std::shared_ptr<BackgroundSession> make(
        SessionConfiguration configuration, std::weak_ptr<BackgroundSessionDelegate> delegate,
        std::shared_ptr<Queue> delegateQueue = nullptr);
    ~BackgroundSession();

    BackgroundSession(const BackgroundSession&) = delete;
    BackgroundSession& operator=(const BackgroundSession&) = delete;

    const std::string& identifier() const { return *configuration_.identifier; }
    const SessionConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<Queue>& delegateQueue() const { return delegateQueue_; }

    // A suspended upload of the file (streamed from disk when it runs); resume() starts it.
    std::shared_ptr<UploadTask> uploadTask(UrlRequest request, const std::string& file);
    // The uploads that are suspended or running, in order of their identifiers.
    void getTasks(TasksCompletion completion);

private:
    friend class UploadTask;

    BackgroundSession(SessionConfiguration configuration,
                      std::weak_ptr<BackgroundSessionDelegate> delegate,
                      std::shared_ptr<Queue> delegateQueue);

    void resumeTask(const std::shared_ptr<UploadTask>& task);
    void cancelTask(const std::shared_ptr<UploadTask>& task);

    bool ensureConnected() ORVO_EXCLUDES(connectMutex_, mutex_);
    bool connectOnce() ORVO_REQUIRES(connectMutex_) ORVO_EXCLUDES(mutex_);
    std::optional<Dictionary> exchange(Dictionary message);
    void send(const Dictionary& message);
    void readMessages(std::shared_ptr<detail::MessageChannel> channel);
    void handleReply(const Dictionary& message);
    void handleEvent(const Dictionary& message);
    void applyRecords(const Value& records, bool deliverCompleted);
    std::shared_ptr<UploadTask> taskFor(const detail::TaskRecord& record);
    bool takeCompletion(const std::shared_ptr<UploadTask>& task, const detail::TaskRecord& record);
    void deliverCompletion(const std::shared_ptr<UploadTask>& task);
    void deliverLocalFailure(const std::shared_ptr<UploadTask>& task);

    const SessionConfiguration configuration_;
    const std::weak_ptr<BackgroundSessionDelegate> delegate_;
    const std::shared_ptr<Queue> delegateQueue_;
    const std::string folder_;

    Mutex connectMutex_ ORVO_ACQUIRED_BEFORE(mutex_);  // serialises connecting
    std::thread reader_ ORVO_GUARDED_BY(connectMutex_);
    Mutex mutex_;
    std::shared_ptr<detail::MessageChannel> channel_ ORVO_GUARDED_BY(mutex_);
    std::int64_t nextSeq_ ORVO_GUARDED_BY(mutex_) = 1;
    std::int64_t helloSeq_ ORVO_GUARDED_BY(mutex_) = 0;
    std::map<std::int64_t, std::promise<Dictionary>> replies_ ORVO_GUARDED_BY(mutex_);
    std::map<std::uint64_t, std::shared_ptr<UploadTask>> tasks_ ORVO_GUARDED_BY(mutex_);
    std::set<std::uint64_t> delivered_ ORVO_GUARDED_BY(mutex_);
    bool established_ ORVO_GUARDED_BY(mutex_) = false;  // channel_'s agent answered the hello
    bool closing_ ORVO_GUARDED_BY(mutex_) = false;
    std::condition_variable disconnected_;  // channel_ was reset by its reader
};

}  // namespace orvo::net
