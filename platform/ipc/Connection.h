// orvo::Connection: one peer connection of the local message service (a Unix seqpacket socket).
//
// connect() reaches a named service's listener (Listener.h) and checks with SO_PEERCRED that the
// listener runs as the same user; a listener checks each new peer the same way. peerPid() and
// peerUid() are the peer's credentials as the kernel gave them when the connection was made,
// never what a message says.
//
// Events: after resume(executor, handler) each message, each malformed message and the end of the
// connection (the peer went away: kind invalid, the last event) is handed to the handler through
// the executor (for example a queue's async), in the order they arrived. send() may be called
// from any thread before or after resume(). cancel() stops the events and closes the socket; a
// connection whose last owner lets it go is cancelled.
//
// Neither connect() nor send() ever waits, so a stalled peer cannot block the caller (an app's
// main thread checking in): both fail with EAGAIN instead.
//
// Errors: send() fails with the errno of sendmsg (EPIPE once the peer is gone, EAGAIN when its
// queue is full) or EINVAL for a message that cannot be encoded; connect() with ENOENT when no
// listener is there, ECONNREFUSED when it is gone, EAGAIN when its queue of new peers is full,
// EACCES for a listener of another user. Thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/dispatch/Mutex.h"
#include "platform/ipc/FileDescriptor.h"
#include "platform/ipc/Message.h"

namespace orvo {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    enum class EventKind { message, malformed, invalid };
    struct Event {
        EventKind kind = EventKind::message;
        Message message;
        std::string description;  // what was wrong, for malformed and invalid
    };
    using Executor = std::function<void(std::function<void()>)>;
    using Handler = std::function<void(std::shared_ptr<Event>)>;

    static Result<std::shared_ptr<Connection>> connect(std::string_view service);
    // Takes an accepted or connected socket; fails when the peer's credentials cannot be read or
    // the peer is another user.
    static Result<std::shared_ptr<Connection>> adopt(FileDescriptor socket);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pid_t peerPid() const { return peerPid_; }
    uid_t peerUid() const { return peerUid_; }

    Status send(const Message& message);
    void resume(Executor executor, Handler handler);
    void cancel();

private:
    Connection(FileDescriptor socket, pid_t pid, uid_t uid);
    void readable();
    void deliver(std::shared_ptr<Event> event);

    FileDescriptor socket_;
    const pid_t peerPid_;
    const uid_t peerUid_;
    Mutex mutex_;
    std::uint64_t reactorId_ ORVO_GUARDED_BY(mutex_) = 0;
    Executor executor_ ORVO_GUARDED_BY(mutex_);
    Handler handler_ ORVO_GUARDED_BY(mutex_);
    bool resumed_ ORVO_GUARDED_BY(mutex_) = false;
    bool ended_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo
