/*
 * Carries messages over a Unix seqpacket socket, with sends made on the caller's thread and
 * receives on the reactor's thread. connect() ends in adopt(), which checks the peer before an
 * object exists. resume() registers the socket with the reactor; from then on readable() takes a
 * message, decodes it and passes an event to deliver(), which hands it to the executor. mutex_
 * guards the handler, the registration and the end state, while send() uses the socket without it.
 */
#include "platform/ipc/Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dispatch/MutexLock.h"
#include "platform/ipc/Listener.h"
#include "platform/ipc/SocketAddress.h"
#include "platform/ipc/detail/Reactor.h"

namespace orvo {

namespace {

// Room for eight descriptors, four more than a message may carry: a small surplus is still
// received and then closed with its vector, while more than eight makes the kernel set MSG_CTRUNC.
constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(int) * (Message::kMaxRegions + 4));

// Gives each received descriptor an owner at once, so one that no message claims is closed instead
// of leaking.
std::vector<FileDescriptor> takeDescriptors(msghdr& header) {
    std::vector<FileDescriptor> descriptors;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // cmsg_len includes the header: where CMSG_LEN(0) is 16, a length of 24 means (24 - 16) /
        // 4 = 2 descriptors.
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            descriptors.emplace_back(fd);
        }
    }
    return descriptors;
}

}  // namespace

Result<std::shared_ptr<Connection>> Connection::connect(std::string_view service) {
    auto address = SocketAddress::make(Listener::folderPath(), service);
    if (!address) {
        return address.error();
    }
    // Never waits: a listener whose queue of new peers is full refuses at once (EAGAIN).
    FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return posixError(errno, "socket");
    }
    if (::connect(socket.get(), address->get(), address->length()) != 0) {
        return posixError(errno, "connect " + address->path());
    }
    return adopt(std::move(socket));
}

// The socket is held by value, so each failing return closes it.
Result<std::shared_ptr<Connection>> Connection::adopt(FileDescriptor socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return posixError(errno, "SO_PEERCRED");
    }
    if (peer.uid != ::geteuid()) {
        return posixError(EACCES, "peer of another user");
    }
    return std::shared_ptr<Connection>(new Connection(std::move(socket), peer.pid, peer.uid));
}

Connection::Connection(FileDescriptor socket, pid_t pid, uid_t uid)
    : socket_(std::move(socket)), peerPid_(pid), peerUid_(uid) {}

Connection::~Connection() {
    cancel();
}

Status Connection::send(const Message& message) {
    auto encoded = message.encode();
    if (!encoded) {
        return encoded.error();
    }
    iovec io{encoded->bytes.data(), encoded->bytes.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[kControlSize] = {};
    if (!encoded->descriptors.empty()) {
        header.msg_control = control;
        // CMSG_SPACE counts the trailing padding and CMSG_LEN does not: with 8-byte alignment one
        // descriptor gives 24 and 20. The length must be set before CMSG_FIRSTHDR, which returns
        // null for a buffer too small to hold a header.
        header.msg_controllen = CMSG_SPACE(sizeof(int) * encoded->descriptors.size());
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * encoded->descriptors.size());
        std::memcpy(CMSG_DATA(c), encoded->descriptors.data(),
                    sizeof(int) * encoded->descriptors.size());
    }
    // A seqpacket send is all or nothing, so there is no loop for a partial write. MSG_NOSIGNAL
    // turns a lost peer into EPIPE instead of a SIGPIPE that could end the process.
    if (::sendmsg(socket_.get(), &header, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        return posixError(errno, "sendmsg");
    }
    return Status::success();
}

// The reactor's lock is taken after this connection's lock is released: the reactor's thread
// takes them in the other order when it delivers.
void Connection::resume(Executor executor, Handler handler) {
    {
        MutexLock guard(mutex_);
        // Only the first resume() counts; a later one, or one after the end, leaves the handler as
        // it is.
        if (ended_ || resumed_) {
            return;
        }
        resumed_ = true;
        executor_ = std::move(executor);
        handler_ = std::move(handler);
    }
    // The reactor's callback holds a weak reference, since a strong one would keep the connection
    // alive for as long as it is registered.
    std::weak_ptr<Connection> weak = weak_from_this();
    auto id = detail::Reactor::shared().add(socket_.get(), [weak] {
        if (auto self = weak.lock()) {
            self->readable();
        }
    });
    // The connection may have ended between add() and this point, when reactorId_ was still 0 and
    // nobody else knew the id. In that case this call has to remove the registration itself.
    bool cancelled = false;
    {
        MutexLock guard(mutex_);
        cancelled = ended_;
        if (!cancelled) {
            reactorId_ = id;
        }
    }
    if (cancelled) {
        detail::Reactor::shared().remove(id);
    }
}

// Swapping the id for 0 lets one caller alone remove the registration, however often this runs.
// The socket is shut down here but closed only with the object, so its number cannot be reused
// under a send() on another thread.
void Connection::cancel() {
    std::uint64_t id = 0;
    {
        MutexLock guard(mutex_);
        ended_ = true;
        id = std::exchange(reactorId_, 0);
    }
    if (id != 0) {
        detail::Reactor::shared().remove(id);
    }
    ::shutdown(socket_.get(), SHUT_RDWR);
}

// On the reactor's thread: takes one message (seqpacket keeps message bounds) or the hang-up.
void Connection::readable() {
    // The extra byte lets a message one byte over the limit arrive whole and be refused by
    // decode(); anything longer sets MSG_TRUNC.
    std::string buffer(Message::kMaxBytes + 1, '\0');
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[kControlSize];
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = ::recvmsg(socket_.get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    auto event = std::make_shared<Event>();
    // Zero can stand for the hang-up because encode() never yields an empty message: its header
    // alone is 8 bytes.
    if (got <= 0) {
        event->kind = EventKind::invalid;
        event->description = got == 0 ? "connection closed by the peer" : std::strerror(errno);
        std::uint64_t id = 0;
        {
            MutexLock guard(mutex_);
            id = std::exchange(reactorId_, 0);
            ended_ = true;  // a resume() still finishing takes its registration back
        }
        detail::Reactor::shared().remove(id);
        deliver(std::move(event));
        return;
    }
    // Descriptors are collected before the flags are looked at, because even a truncated message
    // may have brought some that must be closed.
    auto descriptors = takeDescriptors(header);
    if (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        event->kind = EventKind::malformed;
        event->description = "message too long";
    } else if (auto message =
                   Message::decode(std::string_view(buffer.data(), got), std::move(descriptors))) {
        event->message = std::move(message.value());
    } else {
        event->kind = EventKind::malformed;
        event->description = "malformed message";
    }
    deliver(std::move(event));
}

// The executor is called with mutex_ held, so it should queue the task and not run it in place: a
// handler that calls cancel() needs the same mutex. The task has its own copy of the handler and
// does not use the connection.
void Connection::deliver(std::shared_ptr<Event> event) {
    MutexLock guard(mutex_);
    if (!executor_) {
        return;
    }
    auto handler = handler_;
    executor_([handler, event] { handler(event); });
}

}  // namespace orvo
