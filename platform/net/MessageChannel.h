// orvo::net::detail::MessageChannel (internal to platform/net): a connected Unix stream socket
// between a background session and its transfer agent, carrying one compact JSON object per line.
//
// Agents listen on an abstract socket name (no file); connect() and listen() take that name
// without its leading NUL byte. send() may be called from any thread (sends are serialised);
// receive() from one reading thread at a time: it blocks until a whole message, the peer's end or
// shutdown() arrives. Nothing raises SIGPIPE.
#pragma once

#include <sys/types.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace orvo::net::detail {

class MessageChannel {
public:
    explicit MessageChannel(int fd) : fd_(fd) {}
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    static std::unique_ptr<MessageChannel> connect(const std::string& name);
    // The listening socket's descriptor, or -1 when the name is taken or the socket fails.
    static int listen(const std::string& name);

    bool send(const Dictionary& message);
    // The next message; empty at the end of the connection. Lines that are not JSON objects are
    // skipped.
    std::optional<Dictionary> receive();
    void shutdown();
    // The user id of the process at the other end.
    std::optional<uid_t> peerUser() const;

private:
    const int fd_;
    std::mutex sendMutex_;  // serialises send()
    std::string buffer_;    // bytes read past the last whole line (reading thread only)
};

}  // namespace orvo::net::detail
