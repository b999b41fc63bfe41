// HXMHTTPHandler: one property-list-over-HTTP exchange with the realm's profile service: builds
// the request document {"Header": {"Version": "2"}, "Request": requestBody()}, POSTs it with
// "Content-Type: text/x-xml-plist" through an HXFHTTPMethodInvocation scheduled on the main run
// loop (default mode), reads the reply's "Response" dictionary, and maps server and transport
// errors onto the library's codes (kPassvaneMobileErrorDomain). The completion block is called
// exactly once per finished exchange, then the finalize block (the handler pool's).
//
// The handler observes "CancelRequests" (records isCanceled) and the application's
// will-enter-foreground notification (relaunches a request still waiting for its reply) on the
// default notification centre. Make handlers with make<...>() (std::shared_ptr): the
// invocation holds them weakly, and they keep themselves alive until their completion has run.
// Threads: main thread only. Nothing of the request or reply body is logged.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Result.h"
#include "platform/notify/ObserverToken.h"
#include "platform/ui/AppNotifications.h"
#include "sso/core/HXFHTTPMethodInvocation.h"
#include "sso/core/HXFTypes.h"

inline constexpr const char* kHXMCancelRequestsNotification = "CancelRequests";
// The application's own notice, posted by its loop on the default centre.
inline constexpr const char* kHXMApplicationWillEnterForegroundNotification =
    orvo::kApplicationWillEnterForegroundNotification;
inline constexpr const char* kHXMHTTPServerErrorDomain = "HTTPServerErrorDomain";
inline constexpr const char* kHXMMalformedResponseText = "Response from server is malformed";

class HXMHTTPHandler : public HXFHTTPMethodInvocationDelegate,
                       public std::enable_shared_from_this<HXMHTTPHandler> {
public:
    using FinalizeBlock = std::function<void(HXMHTTPHandler&)>;
    using CompletionBlock = std::function<void(const std::optional<orvo::Dictionary>&,
                                               const std::optional<orvo::Error>&)>;

    template <typename Handler = HXMHTTPHandler>
    static std::shared_ptr<Handler> handler() {
        auto made = std::make_shared<Handler>();
        made->observe();
        made->setHttpHeader(HXFHeaderFields{{"Content-Type", "text/x-xml-plist"}});
        return made;
    }

    HXMHTTPHandler() = default;
    ~HXMHTTPHandler() override;

    static orvo::Dictionary requestHeader() { return {{"Version", orvo::Value("2")}}; }
    virtual orvo::Dictionary requestBody() const { return {}; }
    orvo::Dictionary httpRequestDictionary() const;
    std::optional<orvo::Data> httpPOSTBody() const;
    static std::optional<std::string> requestString(const std::optional<orvo::Dictionary>& query);
    std::optional<orvo::Url> urlWithRequest(const std::optional<orvo::Dictionary>& query) const;

    virtual void launchMethodInvocation();
    void cancelMethodInvocation();
    void finalizeInvocation();
    void requestWillCanceled() { isCanceled_ = true; }
    void applicationWillEnterForeground();

    static orvo::Result<orvo::Dictionary> responseWithData(const std::optional<orvo::Data>& data);
    virtual void didReceiveResponse(const orvo::Dictionary& response);
    virtual void didStopWithResponse(const orvo::Dictionary& response);
    virtual void didStopWithError(const orvo::Error& error);
    void callCompletionBlockWithResponse(const std::optional<orvo::Dictionary>& response,
                                         const std::optional<orvo::Error>& error);
    static orvo::Error convertToHXMError(const orvo::Error& error);

    // The invocation's delegate operations.
    void httpMethodInvocationDidFinishWithResult(HXFHTTPMethodInvocation&,
                                                 const std::optional<orvo::Data>& body) override;
    void httpMethodInvocationDidFailWithError(HXFHTTPMethodInvocation&,
                                              const orvo::Error& error) override;
    std::optional<orvo::net::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        HXFHTTPMethodInvocation&, const orvo::net::ProtectionSpace& space) override;

    const std::optional<std::string>& address() const { return address_; }
    void setAddress(HXFText address) { address_ = passvane::ownedText(address); }
    const std::string& httpMethod() const { return httpMethod_; }
    void setHttpMethod(std::string method) { httpMethod_ = std::move(method); }
    const std::optional<HXFHeaderFields>& httpHeader() const { return httpHeader_; }
    void setHttpHeader(std::optional<HXFHeaderFields> header) { httpHeader_ = std::move(header); }
    const std::optional<orvo::Dictionary>& httpGETParameters() const { return getParameters_; }
    void setHttpGETParameters(std::optional<orvo::Dictionary> p) { getParameters_ = std::move(p); }
    const std::shared_ptr<HXFHTTPMethodInvocation>& methodInvocation() const { return invocation_; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    bool isCanceled() const { return isCanceled_; }
    void setFinalizeBlock(FinalizeBlock block) { finalizeBlock_ = std::move(block); }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }

protected:
    // Whether the exchange that just ended came over a connection whose TLS check passed.
    bool lastReplyWasVerified() const { return lastReplyVerified_; }

private:
    void observe();

    std::optional<std::string> address_;
    std::string httpMethod_ = "POST";
    std::optional<HXFHeaderFields> httpHeader_;
    std::optional<orvo::Dictionary> getParameters_;
    std::shared_ptr<HXFHTTPMethodInvocation> invocation_;
    double timeout_ = 0;
    bool isCanceled_ = false;
    bool lastReplyVerified_ = false;
    FinalizeBlock finalizeBlock_;
    CompletionBlock completionBlock_;
    std::shared_ptr<HXMHTTPHandler> selfWhileRunning_;
    orvo::ObserverToken cancelObserver_;
    orvo::ObserverToken foregroundObserver_;
};

// Percent-escapes, in ASCII, everything that may not stand in a URL query value and also
// ":/?!$&'()*+,;=#[]" and the space; none for text outside ASCII.
std::optional<std::string> HXMStringByAddingPercentEscapesForHTTP(std::string_view text);
