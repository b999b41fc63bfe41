// HXFHTTPMethodInvocation: sends one HXFHTTPMethod to one URL with a time-out over a URL
// connection (orvo::net::UrlConnection) scheduled on the run loops and modes recorded with
// scheduleInRunLoop(), collects the reply body and reports one outcome to its delegate:
// didFinishWithResult (the body, none when no data came) or didFailWithError.
//
// Errors (domain kHXFHTTPMethodInvocationErrorDomain): 0x10004 for a reply whose status is not
// exactly 200 (the platform's text for the status as description) and for a connection that
// could not be made (no URL); 0x10003 for the POSIX error 22, with that error as underlying
// error; every other transport error is passed on unchanged (orvo::net::kUrlErrorDomain).
// A status other than 200 cancels the connection before the failure is delivered, so no data or
// finish callback follows it.
//
// Server trust: the connection always checks the server's certificates; the delegate's
// credentialForProtectionSpace() is asked for each server-trust space the connection offers and
// can only confirm. hasVerifiedServerTrust() says whether the reply came over an https
// connection whose check passed.
//
// Ownership: make invocations with invocationWithMethod() (std::shared_ptr); the delegate is held
// weakly. Threads: callbacks run on the recorded run loops' threads; invoke() and cancel() are
// exclusive of each other (a recursive lock), as are the scheduling calls (another one).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Result.h"
#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/UrlConnection.h"
#include "sso/core/HXFHTTPMethod.h"
#include "sso/core/HXFHTTPMethodInvocationInternal.h"

inline constexpr const char* kHXFHTTPMethodInvocationErrorDomain =
    "com.tolvane.orq.jx.passvane.errordomain.HTTPMethodInvocation";
inline constexpr std::int64_t kHXFHTTPMethodInvocationErrorBadStatus = 0x10004;
inline constexpr std::int64_t kHXFHTTPMethodInvocationErrorInvalidArgument = 0x10003;
inline constexpr const char* kHXFUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kHXFDebugDescriptionKey = "NSDebugDescription";

class HXFHTTPMethodInvocation;

class HXFRunLoopScheduling {
public:
    virtual ~HXFRunLoopScheduling() = default;
    virtual void scheduleInRunLoop(orvo::RunLoop& loop, const std::string& mode) = 0;
    virtual void unscheduleFromRunLoop(orvo::RunLoop& loop, const std::string& mode) = 0;
};

class HXFHTTPMethodInvocationAuthenticationHandler {
public:
    virtual ~HXFHTTPMethodInvocationAuthenticationHandler() = default;
    virtual std::optional<orvo::net::UrlCredential>
    httpMethodInvocationCredentialForProtectionSpace(HXFHTTPMethodInvocation&,
                                                     const orvo::net::ProtectionSpace&) {
        return std::nullopt;
    }
};

class HXFHTTPMethodInvocationDelegate : public HXFHTTPMethodInvocationAuthenticationHandler {
public:
    virtual void httpMethodInvocationDidFinishWithResult(HXFHTTPMethodInvocation&,
                                                         const std::optional<orvo::Data>&) {}
    virtual void httpMethodInvocationDidFailWithError(HXFHTTPMethodInvocation&,
                                                      const orvo::Error&) {}
};

class HXFHTTPMethodInvocation : public HXFRunLoopScheduling,
                                public orvo::net::UrlConnectionDelegate,
                                public std::enable_shared_from_this<HXFHTTPMethodInvocation> {
public:
    static std::shared_ptr<HXFHTTPMethodInvocation> invocationWithMethod(
        std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url, double timeout,
        std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate, bool invokeImmediately);
    static std::shared_ptr<HXFHTTPMethodInvocation> invocation();

    // Runs the request to its end on the calling thread, in a private run-loop mode, until the
    // time-out plus 3 seconds; gives the request's error, else the bytes received (none when the
    // deadline passed first).
    static orvo::Result<std::optional<orvo::Data>> invokeHTTPMethodSynchronously(
        std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url,
        std::weak_ptr<HXFHTTPMethodInvocationAuthenticationHandler> handler, double timeout);

    void invoke();
    void cancel();
    void scheduleInRunLoop(orvo::RunLoop& loop, const std::string& mode) override;
    void unscheduleFromRunLoop(orvo::RunLoop& loop, const std::string& mode) override;

    const std::shared_ptr<HXFHTTPMethod>& method() const { return method_; }
    const std::optional<orvo::Url>& url() const { return url_; }
    double timeout() const { return timeout_; }
    std::shared_ptr<HXFHTTPMethodInvocationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate);
    bool isWaitingForResponse() const { return isWaitingForResponse_; }
    void setIsWaitingForResponse(bool waiting) { isWaitingForResponse_ = waiting; }
    HXFHTTPMethodInvocationInternal& internal() { return internal_; }
    bool hasVerifiedServerTrust() const;

    // The connection's callbacks.
    bool canAuthenticateAgainstProtectionSpace(orvo::net::UrlConnection&,
                                               const orvo::net::ProtectionSpace&) override;
    std::optional<orvo::net::UrlCredential> credentialForAuthenticationChallenge(
        orvo::net::UrlConnection&, const orvo::net::ProtectionSpace&) override;
    void didReceiveResponse(orvo::net::UrlConnection&, const orvo::net::UrlResponse&) override;
    void didReceiveData(orvo::net::UrlConnection&, const orvo::Data&) override;
    void didFinishLoading(orvo::net::UrlConnection&) override;
    void didFailWithError(orvo::net::UrlConnection&, const orvo::Error&) override;

    HXFHTTPMethodInvocation(std::shared_ptr<HXFHTTPMethod> method, std::optional<orvo::Url> url,
                            double timeout,
                            std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate);
    // Stops a running connection: with the invocation gone nobody takes its events, and it
    // would otherwise keep itself alive waiting for a run loop to deliver them.
    ~HXFHTTPMethodInvocation() override;

private:
    orvo::Status createConnection();
    void fail(orvo::Error error);

    const std::shared_ptr<HXFHTTPMethod> method_;
    const std::optional<orvo::Url> url_;
    const double timeout_;
    mutable orvo::Mutex delegateMutex_;
    std::weak_ptr<HXFHTTPMethodInvocationDelegate> delegate_ ORVO_GUARDED_BY(delegateMutex_);
    std::atomic<bool> isWaitingForResponse_{false};
    HXFHTTPMethodInvocationInternal internal_;
};
