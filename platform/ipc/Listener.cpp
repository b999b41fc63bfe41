/*
 * Opens a named socket file and turns each peer that connects to it into a Connection. open()
 * prepares the folder, binds, listens and registers with the reactor, in that order. The reactor
 * then calls acceptOne(), which passes accepted peers to the caller's executor. The destructor
 * undoes the registration before the members that acceptOne() uses go away.
 */
#include "platform/ipc/Listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/ipc/SocketAddress.h"
#include "platform/ipc/detail/Reactor.h"

namespace orvo {

namespace {

// A socket file that nobody listens on any more.
bool isStale(const SocketAddress& address) {
    // Only ECONNREFUSED marks a file without a listener. A successful connect, or EAGAIN from a
    // full queue, means that one is alive and its file must stay.
    FileDescriptor probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    return ::connect(probe.get(), address.get(), address.length()) != 0 && errno == ECONNREFUSED;
}

}  // namespace

std::string Listener::folderPath() {
    return DeviceRoot::path("/var/run/services");
}

Result<std::unique_ptr<Listener>> Listener::open(std::string_view service,
                                                 Connection::Executor executor,
                                                 ConnectionHandler onConnection) {
    auto folder = folderPath();
    if (auto status = Files::ensurePrivateFolder(folder); !status) {
        return status.error();
    }
    auto address = SocketAddress::make(folder, service);
    if (!address) {
        return address.error();
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        return posixError(errno, "socket");
    }
    // bind() fails on an existing file even when its owner is gone, so a stale file is unlinked
    // and the bind tried once more.
    if (::bind(socket.get(), address->get(), address->length()) != 0) {
        if (errno != EADDRINUSE || !isStale(*address)) {
            return posixError(errno == EADDRINUSE ? EADDRINUSE : errno, "bind " + address->path());
        }
        ::unlink(address->path().c_str());
        if (::bind(socket.get(), address->get(), address->length()) != 0) {
            return posixError(errno, "bind " + address->path());
        }
    }
    if (::listen(socket.get(), SOMAXCONN) != 0) {
        return posixError(errno, "listen");
    }
    std::unique_ptr<Listener> listener(new Listener(std::move(socket), address->path()));
    // Both callbacks are stored before add(), since a peer may arrive on the reactor's thread
    // before open() returns. The raw pointer stays correct when the unique_ptr is moved, because
    // the object itself does not move.
    listener->executor_ = std::move(executor);
    listener->onConnection_ = std::move(onConnection);
    auto* raw = listener.get();
    listener->reactorId_ =
        detail::Reactor::shared().add(raw->socket_.get(), [raw] { raw->acceptOne(); });
    return listener;
}

Listener::Listener(FileDescriptor socket, std::string path)
    : socket_(std::move(socket)), path_(std::move(path)) {}

Listener::~Listener() {
    detail::Reactor::shared().remove(reactorId_);
    ::unlink(path_.c_str());
}

void Listener::acceptOne() {
    // The accepted socket does not inherit SOCK_NONBLOCK; Connection passes MSG_DONTWAIT on each
    // send and receive instead.
    FileDescriptor peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) {
        return;
    }
    auto connection = Connection::adopt(std::move(peer));
    if (!connection) {
        return;  // another user's peer, closed
    }
    auto handler = onConnection_;
    auto accepted = connection.value();
    executor_([handler, accepted] { handler(accepted); });
}

}  // namespace orvo
