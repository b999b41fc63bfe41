/*
 * Exchanges dictionaries between processes over a Unix stream socket, one JSON text per line. Both
 * ends are set up through the same address helper, and connect() and accept() hand out a channel
 * only when the kernel reports the expected user at the other end. Sending is serialised by a
 * mutex, while receiving cuts lines out of a buffer that lasts between calls.
 */
#include "platform/net/detail/MessageChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/core/Json.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::net::detail {

namespace {

// A socket address for `path`. A path longer than an address holds is reached through its
// folder, opened in `folder` (closed by the caller once the call is made).
std::optional<socklen_t> fileAddress(const std::string& path, sockaddr_un& address, int& folder) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string usable = path;
    // The limit leaves room for the terminating zero.
    if (usable.size() >= sizeof address.sun_path) {
        const auto slash = path.rfind('/');
        folder = slash == std::string::npos
                     ? -1
                     : ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            return std::nullopt;
        }
        // With the folder open as descriptor 7, "/very/long/folder/a.sock" becomes
        // "/proc/self/fd/7/a.sock". The descriptor must stay open until the socket call is made,
        // so atPath() closes it, also when this name is still too long.
        usable = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
        if (usable.size() >= sizeof address.sun_path) {
            return std::nullopt;
        }
    }
    std::memcpy(address.sun_path, usable.data(), usable.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + usable.size() + 1);
}

// Runs bind(2) or connect(2) on `fd` for the socket file at `path`.
template <typename Call>
bool atPath(int fd, const std::string& path, Call call) {
    sockaddr_un address{};
    int folder = -1;
    const auto length = fileAddress(path, address, folder);
    const bool done = length && call(fd, reinterpret_cast<const sockaddr*>(&address), *length) == 0;
    if (folder >= 0) {
        ::close(folder);
    }
    return done;
}

// Reads the user that the kernel recorded for the peer when the connection was made.
std::optional<uid_t> peerUserOf(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

}  // namespace

MessageChannel::~MessageChannel() {
    ::close(fd_);
}

std::unique_ptr<MessageChannel> MessageChannel::connect(const std::string& path,
                                                        uid_t expectedUser) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    // An unreadable user is nullopt, which differs from every uid, so that case is refused as
    // well.
    if (!atPath(fd, path, ::connect) || peerUserOf(fd) != expectedUser) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<MessageChannel>(fd);
}

// The caller owns the returned descriptor. bind() fails if a file already exists at the path.
int MessageChannel::listen(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (!atPath(fd, path, ::bind) || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<MessageChannel> MessageChannel::accept(int listener, uid_t expectedUser) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (peerUserOf(fd) != expectedUser) {
        ::close(fd);  // another user's process: refused without a word
        return nullptr;
    }
    return std::make_unique<MessageChannel>(fd);
}

bool MessageChannel::send(const Dictionary& message) {
    const std::string line = Json::write(Value(message)) + "\n";
    // Held for the whole line, since one line may take several calls and two senders would
    // otherwise mix their bytes.
    MutexLock lock(sendMutex_);
    size_t written = 0;
    while (written < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Blocks until a whole dictionary has arrived. buffer_ has no lock, so one thread at a time may
// receive.
std::optional<Dictionary> MessageChannel::receive() {
    for (;;) {
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            const std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            auto value = Json::parse(line);
            if (value && value->isDictionary()) {
                return std::move(*value->dictionary());
            }
            // A line that is not a JSON dictionary is skipped.
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // At the end of the stream an unfinished last line is dropped.
        if (n <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

void MessageChannel::shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

// The peer sees the end of the stream, while its replies can still be received.
void MessageChannel::finishSending() {
    ::shutdown(fd_, SHUT_WR);
}

std::optional<uid_t> MessageChannel::peerUser() const {
    return peerUserOf(fd_);
}

}  // namespace orvo::net::detail
