// orvo::Listener: a named service of the local message service, accepting peer connections.
//
// open(service, ...) binds a Unix seqpacket socket "<root>/var/run/services/<service>" in a
// private folder (0700, owned by this user; another owner is refused) and, from then on, hands
// every new peer of the same user to onConnection through the executor. Peers of another user
// are closed at once. The socket file is removed when the listener goes away; a file left by an
// ended listener is replaced.
//
// Errors: open() fails with the errno of the failing call (EACCES for a folder of another user,
// EADDRINUSE when a live listener already has the name). Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Result.h"
#include "platform/ipc/Connection.h"

namespace orvo {

class Listener {
public:
    using ConnectionHandler = std::function<void(std::shared_ptr<Connection>)>;

    static Result<std::unique_ptr<Listener>> open(std::string_view service,
                                                  Connection::Executor executor,
                                                  ConnectionHandler onConnection);
    static std::string folderPath();

    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& path() const { return path_; }

private:
    Listener(FileDescriptor socket, std::string path);
    void acceptOne();

    FileDescriptor socket_;
    const std::string path_;
    Connection::Executor executor_;
    ConnectionHandler onConnection_;
    std::uint64_t reactorId_ = 0;
};

}  // namespace orvo
