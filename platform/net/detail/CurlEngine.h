// orvo::net::detail::CurlEngine (internal to platform/net): runs HTTP transfers on one curl multi
// handle, driven by one worker thread for the whole process.
//
// start() hands a transfer to the worker and returns its identifier at once; the worker sends the
// request (the body from memory or streamed from a file), reads the reply and calls the
// transfer's callbacks on the worker thread, without a lock of the engine held: a callback must be
// short (it queues work elsewhere or writes a small message). Every started transfer completes
// exactly once: with the reply, with a mapped transport error (UrlError.h) or, after cancel(),
// with kUrlErrorCancelled.
//
// Time-outs are measured on orvo::Clock's monotonic time from start(): a transfer that goes longer
// than its idle time-out without a byte sent or received, or longer than its total time-out, ends
// with kUrlErrorTimedOut. Under the virtual clock only Clock::advance() makes them pass.
//
// NetworkSettings (host map, extra certificate authority) are read when a transfer starts.
// The engine lives for the whole process; all members may be called from any thread. When the
// process exits, the worker stops (an exit handler waits for its current step) before the
// libraries it runs on are torn down; transfers still running then do not complete.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/HttpResponse.h"

namespace orvo::net::detail {

inline constexpr std::size_t kDefaultMaxBodySize = 64 * 1024 * 1024;

struct TransferResult {
    std::optional<Error> error;
    std::optional<HttpResponse> response;  // present exactly when there is no error
    Data body;
    std::vector<std::string> setCookieFields;
    // The server's certificate chain (PEM, leaf first) of an https transfer that asked for it;
    // present only when the connection's certificate check succeeded.
    std::vector<std::string> peerCertificatesPem;
    std::int64_t bytesSent = 0;
    std::int64_t bytesExpectedToSend = 0;
};

struct Transfer {
    explicit Transfer(Url u) : url(std::move(u)) {}

    Url url;
    std::string method = "GET";
    HttpHeaders headers;
    std::optional<Data> body;             // the body in memory, or
    std::optional<std::string> bodyFile;  // the path of the file that is the body
    Clock::Duration idleTimeout = std::chrono::seconds(60);
    Clock::Duration totalTimeout = std::chrono::hours(24 * 7);
    // The most bytes of reply body (after content decoding) kept; a larger reply ends the
    // transfer with kUrlErrorDataLengthExceedsMaximum.
    std::size_t maxBodySize = kDefaultMaxBodySize;
    // Collects the server's certificates (on a connection of its own, so that the handshake
    // happens for this transfer).
    bool collectPeerCertificates = false;
    std::function<void(std::int64_t sent, std::int64_t total)> onSendProgress;
    std::function<void(TransferResult)> onComplete;
};

class CurlEngine {
public:
    using TransferId = std::uint64_t;

    static CurlEngine& shared();

    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    TransferId start(Transfer transfer);
    // Ends the transfer with kUrlErrorCancelled unless it has completed already.
    void cancel(TransferId id);

private:
    struct Active;
    struct Pending {
        TransferId id;
        Clock::Duration started;
        Transfer transfer;
    };

    CurlEngine();
    void stopForExit();

    void run();
    void takeCommands();
    void add(Pending pending);
    void finish(std::map<TransferId, std::unique_ptr<Active>>::iterator it, TransferResult result);
    void readMessages();
    void expireTimedOut();
    int pollTimeoutMilliseconds() const;

    void* multi_;  // CURLM*, used by the worker thread only (and curl_multi_wakeup)
    Mutex mutex_;
    TransferId nextId_ ORVO_GUARDED_BY(mutex_) = 1;
    std::deque<Pending> pending_ ORVO_GUARDED_BY(mutex_);
    std::vector<TransferId> cancelled_ ORVO_GUARDED_BY(mutex_);
    std::map<TransferId, std::unique_ptr<Active>> active_;  // worker thread only
    std::thread worker_;
    std::atomic<bool> exiting_{false};
};

}  // namespace orvo::net::detail
