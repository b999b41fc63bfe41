// orvo::net::detail::MessageChannel (internal to platform/net): a connected Unix stream socket
// between a background session and its transfer agent, carrying one compact JSON object per line.
//
// Agents listen on a socket file, which lives in a private (0700) folder; a path too long for a
// socket address is reached through the folder's descriptor. Both ends check the user of the
// process at the other end with SO_PEERCRED: connect() and accept() give no channel when it is not
// the expected user. send() may be called from any thread (sends are serialised) and blocks while
// the peer's buffer is full; receive() from one reading thread at a time: it blocks until a whole
// message, the peer's end or shutdown() arrives. Nothing raises SIGPIPE.
#pragma once

#include <sys/types.h>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"

namespace orvo::net::detail {

class MessageChannel {
public:
    explicit MessageChannel(int fd) : fd_(fd) {}
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // A channel to the listener at `path`, when it runs as `expectedUser`.
    static std::unique_ptr<MessageChannel> connect(const std::string& path, uid_t expectedUser);
    // The listening socket's descriptor (made at `path`, which must not exist), or -1.
    static int listen(const std::string& path);
    // The next pending connection, when its process runs as `expectedUser`; null when it does
    // not (it is closed) or accept(2) fails.
    static std::unique_ptr<MessageChannel> accept(int listener, uid_t expectedUser);

    bool send(const Dictionary& message);
    // The next message; empty at the end of the connection. Lines that are not JSON objects are
    // skipped.
    std::optional<Dictionary> receive();
    void shutdown();
    // Ends the sending side: the peer reads what was sent, then the end of the connection.
    void finishSending();
    // The user id of the process at the other end.
    std::optional<uid_t> peerUser() const;

private:
    const int fd_;
    Mutex sendMutex_;       // serialises send(); guards no field
    std::string buffer_;    // bytes read past the last whole line (reading thread only)
};

}  // namespace orvo::net::detail
