// orvo::net::UrlConnection: one request whose events are delivered on run loops, in modes, to a
// delegate: an authentication challenge with the server's trust, the response, the data, and
// then either the finish or the failure.
//
// make() gives a connection that is not started; scheduleInRunLoop() names a (run loop, mode)
// pair where events are delivered (one or more pairs; unscheduleFromRunLoop() removes one);
// start() sends the request through the process's curl engine. Events wait while no pair is
// scheduled and are delivered in order, each once, on the thread of a scheduled run loop while
// it runs in the pair's mode (or in a common mode when the pair names kCommonModes). After
// cancel() no event is delivered, whatever was waiting. A connection carries one request: a
// second start() does nothing. Once unscheduleFromRunLoop() has returned, the connection no
// longer touches that run loop, so the loop (and its thread) may end at once.
//
// Server trust: the engine always checks the server's certificate chain and host name (with the
// extra certificate authority of NetworkSettings in tests); nothing here can turn that off. A
// server that fails the check ends in the failure kUrlErrorSecureConnectionFailed, with no
// challenge. For an https server that passed, the delegate is asked first whether it wants to
// handle the server-trust space and then for a credential; a credential only confirms the
// check, and no credential leaves the default check (already passed) in place, never an
// acceptance of what failed. hasVerifiedServerTrust() says whether the reply came over such a
// checked connection (never for http).
//
// Other schemes: file URLs are read from disk and answered with a response without a status;
// anything else fails with kUrlErrorUnsupportedUrl. The cache policy reloadIgnoringCacheData
// sends "Cache-Control: no-cache" unless the request sets that field (there is no local cache).
//
// Ownership: held by std::shared_ptr; the connection keeps itself alive while its request runs.
// The delegate is held weakly. Threads: every member may be called from any thread; delegate
// calls run on the scheduled run loops' threads, never under a lock of the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/UrlRequest.h"
#include "platform/security/Trust.h"

namespace orvo::net {

inline constexpr const char* kAuthenticationMethodServerTrust = "ServerTrust";

struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol;  // "https"
    std::string authenticationMethod = kAuthenticationMethodServerTrust;
    std::string realm;
    bool isProxy = false;
    std::string proxyType;
    bool receivesCredentialSecurely = true;
    std::optional<Trust> serverTrust;
};

struct UrlCredential {
    Trust trust;  // the server trust the credential was made from
};

struct UrlResponse {
    Url url;
    std::optional<int> statusCode;  // present for HTTP responses only
    HttpHeaders headers;

    std::string description() const;
    // The platform's text for an HTTP status ("internal server error" for 500).
    static std::string localizedStringForStatusCode(int statusCode);
};

class UrlConnection;

// Every operation is optional: the defaults do what a delegate without it would get.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;

    virtual bool canAuthenticateAgainstProtectionSpace(UrlConnection&, const ProtectionSpace&) {
        return false;
    }
    virtual std::optional<UrlCredential> credentialForAuthenticationChallenge(
        UrlConnection&, const ProtectionSpace&) {
        return std::nullopt;
    }
    virtual void didReceiveResponse(UrlConnection&, const UrlResponse&) {}
    virtual void didReceiveData(UrlConnection&, const Data&) {}
    virtual void didFinishLoading(UrlConnection&) {}
    virtual void didFailWithError(UrlConnection&, const Error&) {}
};

class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
public:
    static std::shared_ptr<UrlConnection> make(UrlRequest request, CachePolicy policy,
                                               std::weak_ptr<UrlConnectionDelegate> delegate);

    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    const UrlRequest& request() const { return request_; }
    std::string requestDescription() const;

    void scheduleInRunLoop(RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoop(RunLoop& loop, const std::string& mode);
    void start();
    void cancel();

    bool hasVerifiedServerTrust() const;

private:
    struct Event {
        enum class Kind { challenge, response, data, finish, failure } kind = Kind::finish;
        std::optional<ProtectionSpace> space;
        std::optional<UrlResponse> response;
        Data data;
        std::optional<Error> error;
    };
    struct Pair {
        RunLoop* loop;
        std::string mode;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    UrlConnection(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate);

    void startFile();
    void startTransfer();
    void enqueue(std::vector<Event> events);
    void wake(const Pair& pair) ORVO_REQUIRES(mutex_);
    void drain(const Pair& pair);
    void deliver(Event& event);

    const UrlRequest request_;
    const std::weak_ptr<UrlConnectionDelegate> delegate_;
    mutable Mutex mutex_;
    std::vector<Pair> pairs_ ORVO_GUARDED_BY(mutex_);
    std::vector<Event> events_ ORVO_GUARDED_BY(mutex_);
    std::optional<std::uint64_t> transferId_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<UrlConnection> selfWhileRunning_ ORVO_GUARDED_BY(mutex_);
    bool started_ ORVO_GUARDED_BY(mutex_) = false;
    bool cancelled_ ORVO_GUARDED_BY(mutex_) = false;
    bool delivering_ ORVO_GUARDED_BY(mutex_) = false;
    bool verifiedServerTrust_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo::net
