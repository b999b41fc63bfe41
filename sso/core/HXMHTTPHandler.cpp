/*
 * Carries one exchange from launch to completion. A launch builds the URL and the body, hands them
 * to a new invocation and makes the handler hold itself. The invocation answers through the
 * delegate methods, which drop it first and then parse the reply or pass on the error. Both paths
 * meet in callCompletionBlockWithResponse(), which releases the self-reference and runs the
 * completion and finalize blocks. Subclasses step in through the virtual launch, reply and stop
 * methods, so the order of these calls matters to them as well.
 */
#include "sso/core/HXMHTTPHandler.h"

#include <set>

#include "platform/core/PropertyList.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/signin/HXMBaseLocale.h"

namespace {

constexpr double kDefaultTimeout = 60.0;

// Answers none both for a missing key and for a value that is not text.
std::optional<std::string> textIn(const orvo::Dictionary& info, const char* key) {
    const auto found = info.find(key);
    return found != info.end() && found->second.text() ? std::optional(*found->second.text())
                                                       : std::nullopt;
}

struct Mapping {
    HXMErrorCode code;
    std::optional<std::string> description;  // none: the incoming description
};

// The tests run in order and the first match wins. The range takes -90003 to -90000 with both ends
// included, so -90005 passes it and is found in the reset set. A code that matches nothing becomes
// a general failure and keeps the server's own message.
Mapping serverMapping(std::int64_t code) {
    static const std::set<std::int64_t> reset = {-90005, -21515, -21093, -21092, -20105, -20104};
    static const std::set<std::int64_t> wrong = {-80003, -20200, -20101};
    if (code >= 0) {
        return {kHXMErrorCodeGeneralFailure, std::nullopt};
    }
    // This code also stands for a reply without a "Response" dictionary, as responseWithData()
    // reports it.
    if (code == -1) {
        return {kHXMErrorCodeGeneralFailure, std::string(kHXMErrorTextTryAgainLater)};
    }
    if (code >= -90003 && code <= -90000) {
        return {kHXMErrorCodeCannotVerify, std::string(kHXMErrorTextCannotVerifyToken)};
    }
    if (reset.contains(code)) {
        return {kHXMErrorCodePasswordReset,
                "To protect your security, it\u2019s time to reset your password. It\u2019s easy, "
                "just go to " +
                    HXMRealmConfiguration::textRecoveryHost() + "."};
    }
    if (wrong.contains(code)) {
        return {kHXMErrorCodeWrongCredentials,
                std::string("Your Tolvane ID or password was entered incorrectly.")};
    }
    if (code == -21096) {
        return {kHXMErrorCodeWrongClock,
                std::string("The current time on this device seems to be incorrect. You can fix it "
                            "by going to Settings > General > Date & Time, then try again.")};
    }
    if (code == -20209) {
        return {kHXMErrorCodeAccountDisabled,
                "This Tolvane ID has been disabled for security reasons. You can reset your "
                "password at " +
                    HXMRealmConfiguration::textRecoveryHost() + "."};
    }
    return {kHXMErrorCodeGeneralFailure, std::nullopt};
}

Mapping transportMapping(std::int64_t code) {
    switch (code) {
        case orvo::net::kUrlErrorNotConnectedToInternet:
            return {kHXMErrorCodeOffline,
                    std::string(
                        "You appear to be offline. Please connect to the Internet and try again.")};
        case -1008:
        case orvo::net::kUrlErrorDnsLookupFailed:
        case orvo::net::kUrlErrorNetworkConnectionLost:
        case orvo::net::kUrlErrorCannotConnectToHost:
        case orvo::net::kUrlErrorCannotFindHost:
        // A timeout shares the network failure text with the connection errors, although the
        // authentication handler does not retry it.
        case orvo::net::kUrlErrorTimedOut:
            return {kHXMErrorCodeNetworkFailure, std::string(kHXMErrorTextTryAgainLater)};
        default:
            return {kHXMErrorCodeGeneralFailure, std::nullopt};
    }
}

}  // namespace

// The invocation is shared and may outlive the handler, so its delegate is cleared here.
HXMHTTPHandler::~HXMHTTPHandler() {
    if (invocation_) {
        invocation_->setDelegate({});
    }
}

// Must run once a shared_ptr owns the handler, since weak_from_this() is empty inside a
// constructor; handler() therefore calls it after make_shared. The blocks capture a weak pointer
// because a strong one would let the notification centre keep the handler alive.
void HXMHTTPHandler::observe() {
    std::weak_ptr<HXMHTTPHandler> weak = weak_from_this();
    const auto& center = orvo::NotificationCenter::defaultCenter();
    cancelObserver_ = center->addObserver(kHXMCancelRequestsNotification, nullptr, nullptr,
                                          [weak](const orvo::Notification&) {
                                              if (auto self = weak.lock()) {
                                                  self->requestWillCanceled();
                                              }
                                          });
    foregroundObserver_ = center->addObserver(kHXMApplicationWillEnterForegroundNotification,
                                              nullptr, nullptr, [weak](const orvo::Notification&) {
                                                  if (auto self = weak.lock()) {
                                                      self->applicationWillEnterForeground();
                                                  }
                                              });
}

orvo::Dictionary HXMHTTPHandler::httpRequestDictionary() const {
    return {{"Header", orvo::Value(requestHeader())}, {"Request", orvo::Value(requestBody())}};
}

std::optional<orvo::Data> HXMHTTPHandler::httpPOSTBody() const {
    auto body = orvo::PropertyList::write(orvo::Value(httpRequestDictionary()),
                                          orvo::PropertyList::Format::Xml);
    if (!body) {
        HXF_LOG(kHXFLogKindError, "Error while creating request content: %@", body.error());
        return std::nullopt;
    }
    return std::move(body).value();
}

// No query gives an empty text, while a single value outside ASCII gives none for the whole query.
// Only values are escaped; keys go in as they are. For example {"a": "x y"} becomes "a=x%20y".
std::optional<std::string> HXMHTTPHandler::requestString(
    const std::optional<orvo::Dictionary>& query) {
    std::string text;
    for (const auto& [key, value] : query.value_or(orvo::Dictionary{})) {
        const auto escaped = HXMStringByAddingPercentEscapesForHTTP(
            value.text() ? *value.text() : value.description());
        if (!escaped) {
            return std::nullopt;
        }
        text += (text.empty() ? "" : "&") + key + "=" + *escaped;
    }
    return text;
}

std::optional<orvo::Url> HXMHTTPHandler::urlWithRequest(
    const std::optional<orvo::Dictionary>& query) const {
    const auto parameters = requestString(query);
    std::string text = address_.value_or("");
    // Both none and an empty text leave the address without a "?".
    if (parameters && !parameters->empty()) {
        text += "?" + *parameters;
    }
    auto url = orvo::Url::parse(text);
    if (!url) {
        HXF_LOG(kHXFLogKindError, "Failed to create url with address: %@, parameters: %@",
                address_.value_or("(null)"), parameters.value_or("(null)"));
    }
    return url;
}

// Needs a handler owned by a shared_ptr, because shared_from_this() throws otherwise. Each call
// builds the body again, so a relaunch sends what requestBody() gives at that moment.
void HXMHTTPHandler::launchMethodInvocation() {
    const auto url = urlWithRequest(getParameters_);
    HXF_LOG(kHXFLogKindDebug, "method = %@", httpMethod_);
    HXF_LOG(kHXFLogKindInfo, "Invoking method with URL = %@",
            url ? url->absoluteString() : std::string("(null)"));
    auto method = HXFHTTPMethod::methodWithName(httpMethod_, httpHeader_, httpPOSTBody());
    invocation_ = HXFHTTPMethodInvocation::invocationWithMethod(
        method, url, timeout_ >= 1 ? timeout_ : kDefaultTimeout,
        std::static_pointer_cast<HXFHTTPMethodInvocationDelegate>(shared_from_this()), false);
    // This reference to itself keeps the handler alive with no outside owner. It is set before
    // invoke() so that an answer arriving during that call can already release it;
    // callCompletionBlockWithResponse() and cancelMethodInvocation() are the places that end it.
    selfWhileRunning_ = shared_from_this();
    auto invocation = invocation_;
    // Captures its own copy of the invocation, since a callback during invoke() may reset
    // invocation_. RunLoop::current() is read inside the block so that it names the main loop even
    // when the launch came from another thread.
    const auto start = [invocation] {
        invocation->scheduleInRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
        invocation->invoke();
    };
    // On the main queue the block runs in place, as waiting there for that same queue would never
    // end.
    if (orvo::Queue::main()->isCurrent()) {
        start();
    } else {
        orvo::Queue::main()->sync(start);
    }
}

// Runs the finalize block but not the completion block, so the caller gets no result from a
// cancelled exchange.
void HXMHTTPHandler::cancelMethodInvocation() {
    // Dropping selfWhileRunning_ below may release the last other owner, and the finalize block
    // still needs the handler.
    auto keep = shared_from_this();
    if (invocation_) {
        invocation_->cancel();
    }
    finalizeInvocation();
    selfWhileRunning_.reset();
    if (finalizeBlock_) {
        auto block = finalizeBlock_;
        block(*this);
    }
}

// A second call does nothing. It unschedules from the current run loop, so it has to run on the
// main thread, where the launch scheduled the invocation.
void HXMHTTPHandler::finalizeInvocation() {
    if (!invocation_) {
        return;
    }
    invocation_->unscheduleFromRunLoop(orvo::RunLoop::current(), orvo::RunLoop::kDefaultMode);
    invocation_->setDelegate({});
    invocation_.reset();
}

// Does nothing unless a request is still waiting for its reply.
void HXMHTTPHandler::applicationWillEnterForeground() {
    if (!invocation_ || !invocation_->isWaitingForResponse()) {
        return;
    }
    HXF_LOG(kHXFLogKindInfo, "Method invocation is waiting for respone. It should be relaunched");
    auto keep = shared_from_this();
    // The finalize block is kept for the new attempt: the pool goes on counting the handler (so
    // the activity indicator stays on and removing every handler still cancels this one) and
    // lets go of it once the new attempt has completed.
    invocation_->cancel();
    finalizeInvocation();
    // The call is virtual: in an authentication handler the relaunch also counts as an attempt and
    // restarts its clock.
    launchMethodInvocation();
}

// Missing data is parsed as empty data. The two failures take different ways: data that does not
// parse already carries the library's domain and passes convertToHXMError() unchanged, while a
// list without a "Response" dictionary gets the server domain and -1, which is mapped to a general
// failure.
orvo::Result<orvo::Dictionary> HXMHTTPHandler::responseWithData(
    const std::optional<orvo::Data>& data) {
    const auto parsed = orvo::PropertyList::parse(data.value_or(orvo::Data{}));
    if (!parsed) {
        const auto text = textIn(parsed.error().userInfo, orvo::kLocalizedDescriptionKey)
                              .value_or("The data is not a property list.");
        HXF_LOG(kHXFLogKindError, "Error while creating dictionary: %@", text);
        return orvo::Error{kPassvaneMobileErrorDomain,
                           kHXMErrorCodeCannotVerify,
                           {{orvo::kLocalizedDescriptionKey, orvo::Value(text)}}};
    }
    const orvo::Value* response = parsed->dictionary() ? parsed->find("Response") : nullptr;
    if (response && response->dictionary()) {
        return *response->dictionary();
    }
    return orvo::Error{kHXMHTTPServerErrorDomain,
                       -1,
                       {{kHXMLocalizedFailureReasonKey,
                         orvo::Value(HXMBaseLocale::localizedString(kHXMMalformedResponseText))}}};
}

// The "ec" value may be text or a number, and a reply without it counts as success. For example
// "-20101" is read as -20101, goes to didStopWithError() and ends as the wrong credentials error.
void HXMHTTPHandler::didReceiveResponse(const orvo::Dictionary& response) {
    const auto ec = response.find("ec");
    std::int64_t code = 0;
    if (ec != response.end()) {
        if (const std::string* text = ec->second.text()) {
            code = std::strtoll(text->c_str(), nullptr, 10);
        } else {
            code = ec->second.asInteger().value_or(0);
        }
    }
    if (code == 0) {
        didStopWithResponse(response);
        return;
    }
    const auto message = textIn(response, "em");
    const auto reason = textIn(response, "ed");
    HXF_LOG(kHXFLogKindError,
            "Detected error in response. Error: %lld, Message: %@, Description: %@",
            static_cast<long long>(code), message.value_or("(null)"), reason.value_or("(null)"));
    orvo::Error error{kHXMHTTPServerErrorDomain, code, {}};
    if (message) {
        error.userInfo[orvo::kLocalizedDescriptionKey] = *message;
        // The reason is kept only beside a message; convertToHXMError() likewise copies a reason
        // only when there is a description.
        if (reason) {
            error.userInfo[kHXMLocalizedFailureReasonKey] = *reason;
        }
    }
    didStopWithError(error);
}

void HXMHTTPHandler::didStopWithResponse(const orvo::Dictionary& response) {
    callCompletionBlockWithResponse(response, std::nullopt);
}

void HXMHTTPHandler::didStopWithError(const orvo::Error& error) {
    callCompletionBlockWithResponse(std::nullopt, convertToHXMError(error));
}

void HXMHTTPHandler::callCompletionBlockWithResponse(
    const std::optional<orvo::Dictionary>& response, const std::optional<orvo::Error>& error) {
    // Moving empties the member before the blocks run, so a block that launches again sets a new
    // self-reference that this call does not wipe. The local copy keeps the handler alive until
    // both blocks are done.
    auto keep = std::move(selfWhileRunning_);
    if (completionBlock_) {
        // Runs a copy, because the block may replace completionBlock_ and would otherwise destroy
        // itself while running.
        auto block = completionBlock_;
        block(response, error);
    }
    if (finalizeBlock_) {
        auto block = finalizeBlock_;
        block(*this);
    }
}

// Errors already in the library's domain pass through, so converting twice does no harm. An
// unknown domain becomes a general failure with the incoming description. The original error stays
// attached as the underlying one.
orvo::Error HXMHTTPHandler::convertToHXMError(const orvo::Error& error) {
    if (error.domain == kPassvaneMobileErrorDomain) {
        return error;
    }
    Mapping mapping{kHXMErrorCodeGeneralFailure, std::nullopt};
    if (error.domain == kHXMHTTPServerErrorDomain) {
        mapping = serverMapping(error.code);
    } else if (error.domain == orvo::net::kUrlErrorDomain) {
        mapping = transportMapping(error.code);
    }
    const auto description =
        mapping.description ? std::optional(HXMBaseLocale::localizedString(*mapping.description))
                            : textIn(error.userInfo, orvo::kLocalizedDescriptionKey);
    orvo::Error mapped{kPassvaneMobileErrorDomain, mapping.code, {}};
    mapped.setUnderlyingError(error);
    if (description) {
        mapped.userInfo[orvo::kLocalizedDescriptionKey] = *description;
        if (auto reason = textIn(error.userInfo, kHXMLocalizedFailureReasonKey)) {
            mapped.userInfo[kHXMLocalizedFailureReasonKey] = *reason;
        }
    }
    return mapped;
}

void HXMHTTPHandler::httpMethodInvocationDidFinishWithResult(
    HXFHTTPMethodInvocation& invocation, const std::optional<orvo::Data>& body) {
    auto keep = shared_from_this();
    // Read before finalizeInvocation(), which gives up the handler's own reference to the
    // invocation, and before the reply is handled, since the certificate update asks for this
    // flag.
    lastReplyVerified_ = invocation.hasVerifiedServerTrust();
    finalizeInvocation();
    const auto response = responseWithData(body);
    if (!response) {
        didStopWithError(response.error());
        return;
    }
    didReceiveResponse(*response);
}

void HXMHTTPHandler::httpMethodInvocationDidFailWithError(HXFHTTPMethodInvocation&,
                                                          const orvo::Error& error) {
    auto keep = shared_from_this();
    // Clears the result of an earlier exchange so that it cannot vouch for this one.
    lastReplyVerified_ = false;
    // Must come before didStopWithError(): a retry there creates a new invocation, which a later
    // finalize would tear down.
    finalizeInvocation();
    didStopWithError(error);
}

// Gives a credential only for a server trust challenge whose evaluation ends in proceed or
// unspecified. Other methods, a missing trust object, a failed evaluation and other verdicts give
// none. An insecure space is only logged here and does not decide the outcome.
std::optional<orvo::net::UrlCredential>
HXMHTTPHandler::httpMethodInvocationCredentialForProtectionSpace(
    HXFHTTPMethodInvocation&, const orvo::net::ProtectionSpace& space) {
    HXF_LOG(kHXFLogKindDebug, "Protection space authentication is requested");
    HXF_LOG(kHXFLogKindDebug, "\thost and port: %@:%d", space.host, space.port);
    if (!space.receivesCredentialSecurely) {
        HXF_LOG(kHXFLogKindDebug, "\tNOT SECURE CONNECTION");
    }
    if (space.authenticationMethod != orvo::net::kAuthenticationMethodServerTrust ||
        !space.serverTrust) {
        return std::nullopt;
    }
    const auto verdict = space.serverTrust->evaluate();
    if (!verdict) {
        return std::nullopt;
    }
    if (*verdict == orvo::TrustResult::proceed || *verdict == orvo::TrustResult::unspecified) {
        return orvo::net::UrlCredential{*space.serverTrust};
    }
    return std::nullopt;
}

std::optional<std::string> HXMStringByAddingPercentEscapesForHTTP(std::string_view text) {
    static const std::string reserved = ":/?!$&'()*+,;=#[] ";
    static const std::string unreservedMarks = "-._~";
    std::string out;
    // Taken as unsigned because isalnum() is undefined for negative values and the test for 0x80
    // needs the full byte range.
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return std::nullopt;
        }
        const bool plain = (std::isalnum(c) != 0 ||
                            unreservedMarks.find(static_cast<char>(c)) != std::string::npos) &&
                           reserved.find(static_cast<char>(c)) == std::string::npos;
        // Whatever is not plain is escaped, including characters in neither list. "%" becomes
        // "%25", so text that is already escaped gets escaped again: "%20" turns into "%2520".
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Holds the percent sign, two hex digits and the closing zero; "&" gives "%26".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}
