/*
 * Hands messages from the posting threads to one writer thread through a queue under a mutex:
 * post() appends and signals, write() takes the front message and sends it. closed_ ends both
 * sides and is not set back; stop(), a full queue or a failed send sets it. Messages still queued
 * by then are not sent.
 */
#include "platform/net/detail/AgentConnection.h"

#include "platform/dispatch/MutexLock.h"

namespace orvo::net::detail {

AgentConnection::AgentConnection(std::shared_ptr<MessageChannel> channel)
    : channel_(std::move(channel)), writer_([this] { write(); }) {}

AgentConnection::~AgentConnection() {
    stop();
}

void AgentConnection::post(Dictionary message) {
    MutexLock lock(mutex_);
    if (closed_) {
        return;
    }
    if (outbox_.size() >= kMaxQueued) {
        closed_ = true;  // the session stopped reading: it is let go, not waited for
        outbox_.clear();
        channel_->shutdown();
    } else {
        outbox_.push_back(std::move(message));
    }
    wake_.notify_one();
}

void AgentConnection::stop() {
    {
        MutexLock lock(mutex_);
        closed_ = true;
        wake_.notify_one();
    }
    channel_->shutdown();  // wakes a writer blocked in send()
    if (writer_.joinable()) {
        writer_.join();
    }
}

void AgentConnection::write() {
    for (;;) {
        Dictionary message;
        {
            MutexLock lock(mutex_);
            wake_.wait(lock.native(),
                       [this]() ORVO_REQUIRES(mutex_) { return closed_ || !outbox_.empty(); });
            if (closed_) {
                return;
            }
            message = std::move(outbox_.front());
            outbox_.pop_front();
        }
        // Sent with the lock released, so post() does not wait while a slow session blocks the
        // channel.
        if (!channel_->send(message)) {
            MutexLock lock(mutex_);
            closed_ = true;
            return;
        }
    }
}

}  // namespace orvo::net::detail
