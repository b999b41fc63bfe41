// orvo::net::detail::AgentConnection (internal to platform/net): the transfer agent's side of one
// connected session, with a writer thread of its own so that the agent never sends while holding
// its lock.
//
// post() queues a message and returns at once; the writer thread sends the queue in order, so a
// session sees the messages in the order they were posted. A session that stops reading is not
// waited for: once kMaxQueued messages wait for it, it is disconnected (its channel is shut down,
// which ends the agent's reader of it too). Threads: post() and stop() from any thread; stop()
// (also run by the destructor) shuts the channel and joins the writer, so it must not be called on
// the writer thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

#include "platform/dispatch/Mutex.h"
#include "platform/net/detail/MessageChannel.h"

namespace orvo::net::detail {

class AgentConnection {
public:
    static constexpr std::size_t kMaxQueued = 10000;

    explicit AgentConnection(std::shared_ptr<MessageChannel> channel);
    ~AgentConnection();
    AgentConnection(const AgentConnection&) = delete;
    AgentConnection& operator=(const AgentConnection&) = delete;

    MessageChannel& channel() { return *channel_; }
    void post(Dictionary message);
    void stop();

private:
    void write();

    const std::shared_ptr<MessageChannel> channel_;
    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<Dictionary> outbox_ ORVO_GUARDED_BY(mutex_);
    bool closed_ ORVO_GUARDED_BY(mutex_) = false;
    std::thread writer_;  // started last, joined by stop()
};

}  // namespace orvo::net::detail
