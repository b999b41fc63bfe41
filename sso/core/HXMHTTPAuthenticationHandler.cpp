/*
 * Runs the sign-in exchange on top of HXMHTTPHandler by wrapping its launch, reply and error
 * steps. A launch counts the attempt and notes the time; an error takes the time spent off the
 * budget, then either launches again or clears the count and passes the error to the base class. A
 * reply clears the count before it is examined. For a successful reply the external handler first
 * tries to store a newer server certificate, and then the base class runs the completion.
 */
#include "sso/core/HXMHTTPAuthenticationHandler.h"

#include "platform/core/Locale.h"
#include "platform/net/UrlError.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMProvisionManagerProtocol.h"
#include "sso/signin/HXMBaseLocale.h"

namespace {

std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->provisionManager() : nullptr;
}

double seconds(orvo::Clock::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Searches from the start after each removal, so a marker formed where two pieces join goes too.
// An empty marker would loop forever.
void eraseAll(std::string& text, std::string_view marker) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        text.erase(at, marker.size());
    }
}

}  // namespace

orvo::Dictionary HXMHTTPAuthenticationHandler::requestBody() const {
    orvo::Dictionary body;
    body["u"] = orvo::Locale::currentIdentifier();
    auto manager = provisionManager();
    const auto envelope =
        token_ && manager ? token_->tokenEnvelopeWithPublicKey(manager->publicKeyForRealm(realm()))
                          : std::nullopt;
    // Without a token, a manager or an envelope the body holds "u" alone. Past this check token_
    // is known to be set, which the lines below rely on.
    if (!envelope) {
        return body;
    }
    body["za"] = *envelope;
    body["pv"] = policyVersion_;
    if (token_->jxKeyVersion()) {
        body["t"] = *token_->jxKeyVersion();
    }
    return body;
}

void HXMHTTPAuthenticationHandler::resetAttempts() {
    tryCounter_ = 0;
    started_.reset();
    // A request without a time budget gives 0, which the next launch raises to 60 seconds.
    setTimeout(request_ ? request_->serverResponseTimeout().value_or(0) : 0);
}

void HXMHTTPAuthenticationHandler::didReceiveResponse(const orvo::Dictionary& response) {
    resetAttempts();
    if (!response.contains("ec") && !response.contains("pt")) {
        didStopWithError(orvo::Error{
            kHXMHTTPServerErrorDomain,
            -1,
            {{kHXMLocalizedFailureReasonKey,
              orvo::Value(HXMBaseLocale::localizedString(kHXMMalformedResponseText))}}});
        return;
    }
    HXMHTTPHandler::didReceiveResponse(response);
}

void HXMHTTPAuthenticationHandler::launchMethodInvocation() {
    if (timeout() < 1) {
        setTimeout(60);
    }
    ++tryCounter_;
    started_ = orvo::Clock::monotonic();
    HXMHTTPHandler::launchMethodInvocation();
}

bool HXMHTTPAuthenticationHandler::isConnectionError(const orvo::Error& error) {
    if (error.domain != orvo::net::kUrlErrorDomain) {
        return false;
    }
    switch (error.code) {
        case orvo::net::kUrlErrorNotConnectedToInternet:
        case -1008:
        case orvo::net::kUrlErrorDnsLookupFailed:
        case orvo::net::kUrlErrorNetworkConnectionLost:
        case orvo::net::kUrlErrorCannotConnectToHost:
        case orvo::net::kUrlErrorCannotFindHost:
            return true;
        default:
            return false;
    }
}

// Only the time since the latest launch is subtracted, because each launch restarts the clock.
// With a budget of 60, a connection error after 10 seconds leaves 50 for attempt two; another
// after 20 seconds leaves 30 for attempt three. If that one fails too, the counter is 3 and the
// error is final.
bool HXMHTTPAuthenticationHandler::shouldRetryMethodInvocationAfterError(const orvo::Error& error) {
    if (started_) {
        setTimeout(timeout() - seconds(orvo::Clock::monotonic() - *started_));
    }
    if (tryCounter_ <= 2 && isConnectionError(error) && timeout() > 1) {
        return true;
    }
    resetAttempts();
    return false;
}

void HXMHTTPAuthenticationHandler::didStopWithError(const orvo::Error& error) {
    if (shouldRetryMethodInvocationAfterError(error)) {
        HXF_LOG(kHXFLogKindInfo, "Re-try perform authentication with attempt - %i",
                static_cast<int>(tryCounter_));
        launchMethodInvocation();
        return;
    }
    HXMHTTPHandler::didStopWithError(error);
}

bool HXMHTTPExternalAuthenticationHandler::updatePublicKeyWithResponse(
    const orvo::Dictionary& response) {
    const auto version = response.find("t");
    if (version == response.end() || !version->second.text() || version->second.text()->empty()) {
        return false;
    }
    const std::string newVersion = *version->second.text();
    auto manager = provisionManager();
    const auto principal = token() ? token()->principal() : nullptr;
    const auto realm = principal ? principal->realm() : std::nullopt;
    if (!manager || manager->publicKeyVersionForRealm(realm) == newVersion) {
        return false;
    }
    // Tested after the version comparison, so a reply that repeats the known version returns
    // without this warning.
    if (!lastReplyWasVerified()) {
        HXF_LOG(kHXFLogKindWarning,
                "A server certificate is taken only over a verified secure connection");
        return false;
    }
    const auto pem = response.find("dp");
    if (pem == response.end() || !pem->second.text()) {
        return false;
    }
    std::string text = *pem->second.text();
    eraseAll(text, "-----BEGIN CERTIFICATE-----");
    eraseAll(text, "-----END CERTIFICATE-----");
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    // Text of blanks alone has no first position, and substr() would throw on npos. For "  QUJD "
    // first is 2 and last is 5, which keeps 4 characters.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const auto der = HXFDecodeBase64(text);
    if (!der || der->empty()) {
        return false;
    }
    const auto certificate = orvo::Certificate::fromDer(*der);
    if (!certificate) {
        return false;
    }
    return manager->setPublicKeyWithCertificate(*certificate, newVersion, realm);
}

// The update's result is ignored: a certificate that is not stored does not turn a successful
// sign-in into a failure.
void HXMHTTPExternalAuthenticationHandler::didStopWithResponse(const orvo::Dictionary& response) {
    (void)updatePublicKeyWithResponse(response);
    HXMHTTPAuthenticationHandler::didStopWithResponse(response);
}
