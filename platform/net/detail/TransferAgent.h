// orvo::net::detail::TransferAgent (internal to platform/net): the process that carries out the
// uploads of one background session identifier, whether or not an app is connected.
//
// run() makes its folder private (0700; a folder of another user makes it fail), takes the lock
// file "agent.lock" there (another agent holding it for two seconds makes run() return) and
// listens on the socket file "agent.sock" beside it, restarts the uploads its journal shows
// running, then serves sessions over the socket (AgentProtocol.h). It ends as soon as, after
// serving a session, it has neither a running upload nor a connected session (so the next app,
// whose network settings may differ, starts an agent of its own), and when no session has come
// for the idle limit. A completion is written to the journal
// before it is sent, and is kept until a session acknowledges it, so an app that was gone receives
// it when it makes its session again. Only processes of the agent's own user may connect.
//
// Threads: run() on the main thread; one reading and one writing thread per connected session;
// curl callbacks on the engine's worker. One lock guards all state; messages are posted to each
// session's writer with it held (AgentConnection.h), which keeps every session's view in the
// order of events, and nothing blocks on a session while it is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/net/TransferJournal.h"
#include "platform/net/detail/AgentConnection.h"
#include "platform/net/detail/CurlEngine.h"

namespace orvo::net::detail {

class TransferAgent {
public:
    TransferAgent(std::string folder, std::chrono::milliseconds idleLimit);

    // The process's exit status: 0 after an idle exit or when another agent serves the folder.
    int run();

private:
    int serveRequests(int listener);
    void serve(const std::shared_ptr<AgentConnection>& client);
    void handle(AgentConnection& client, const Dictionary& message);
    void hello(AgentConnection& client, std::int64_t seq, const Dictionary& message)
        ORVO_EXCLUDES(mutex_);
    void create(AgentConnection& client, std::int64_t seq, const Dictionary& message)
        ORVO_EXCLUDES(mutex_);
    void resume(std::uint64_t identifier) ORVO_EXCLUDES(mutex_);
    void cancel(std::uint64_t identifier) ORVO_EXCLUDES(mutex_);
    void acknowledge(std::uint64_t identifier) ORVO_EXCLUDES(mutex_);
    Array recordValues(bool includeCompleted) const ORVO_REQUIRES(mutex_);

    void start(TaskRecord& record) ORVO_REQUIRES(mutex_);
    void progressed(std::uint64_t identifier, std::int64_t sent, std::int64_t total)
        ORVO_EXCLUDES(mutex_);
    void completed(std::uint64_t identifier, TransferResult result) ORVO_EXCLUDES(mutex_);
    void finishRecord(TaskRecord& record, Value outcome) ORVO_REQUIRES(mutex_);
    void saveRecord(const TaskRecord& record) ORVO_REQUIRES(mutex_);
    void broadcast(const Dictionary& message) ORVO_REQUIRES(mutex_);
    bool busy() const ORVO_REQUIRES(mutex_);
    // Decides to end once a session was served and nothing is left to do.
    void endWhenIdle() ORVO_REQUIRES(mutex_);

    const std::string folder_;
    const std::chrono::milliseconds idleLimit_;
    Mutex mutex_;
    TransferJournal journal_ ORVO_GUARDED_BY(mutex_);
    std::map<std::uint64_t, TaskRecord> records_ ORVO_GUARDED_BY(mutex_);
    std::map<std::uint64_t, CurlEngine::TransferId> transfers_ ORVO_GUARDED_BY(mutex_);
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> lastProgress_
        ORVO_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<AgentConnection>> clients_ ORVO_GUARDED_BY(mutex_);
    bool servedSession_ ORVO_GUARDED_BY(mutex_) = false;
    bool ending_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo::net::detail
