/*
 * Carries dictionaries over a Unix stream socket as lines of JSON. connect() and listen() both
 * build their address with abstractAddress(), so the same name reaches the same listener. The
 * stream keeps no message boundaries, so send() ends each message with a newline and receive()
 * rebuilds the lines in buffer_. A channel owns its descriptor and closes it on destruction, while
 * the one from listen() belongs to the caller.
 */
#include "platform/net/MessageChannel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Json.h"

namespace orvo::net::detail {

namespace {

// An abstract address: a NUL byte followed by the name, no terminator.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    // The length tells the kernel where an abstract name ends, so it must not cover the zeros
    // after it: "abc" gives 2 + 1 + 3 = 6.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

MessageChannel::~MessageChannel() {
    ::close(fd_);
}

std::unique_ptr<MessageChannel> MessageChannel::connect(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    sockaddr_un address{};
    const socklen_t length = abstractAddress(name, address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<MessageChannel>(fd);
}

int MessageChannel::listen(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    const socklen_t length = abstractAddress(name, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool MessageChannel::send(const Dictionary& message) {
    const std::string line = Json::write(Value(message)) + "\n";
    // Held for the whole loop, because one message may take several partial writes and another
    // thread's line must not land between them.
    std::lock_guard lock(sendMutex_);
    size_t written = 0;
    while (written < line.size()) {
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

std::optional<Dictionary> MessageChannel::receive() {
    for (;;) {
        // The buffer is searched before reading, as one recv() can bring several messages and the
        // later ones must not wait for more bytes.
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            const std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            auto value = Json::parse(line);
            if (value && value->isDictionary()) {
                return std::move(*value->dictionary());
            }
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// Wakes a reader blocked in recv(), which then sees the end of the stream. The descriptor stays
// open until the destructor runs, so its number is not reused meanwhile.
void MessageChannel::shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

std::optional<uid_t> MessageChannel::peerUser() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

}  // namespace orvo::net::detail
