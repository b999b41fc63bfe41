// HXMHTTPAuthenticationHandler: the authenticate exchange: its body {"u", "za", "pv", "t"}
// carries the initial token's envelope sealed for the realm's server key; connection errors
// (-1009, -1008, -1006, -1005, -1004, -1003; never -1001) are retried, at most three attempts
// in all, while more than one second of the request's time budget is left; a reply needs "ec"
// or "pt". Time is read from orvo::Clock. Main thread only, as HXMHTTPHandler.
#pragma once

#include "sso/core/HXMBaseAuthenticationRequest.h"
#include "sso/core/HXMHTTPHandler.h"
#include "sso/core/HXMInitialToken.h"

class HXMHTTPAuthenticationHandler : public HXMHTTPHandler {
public:
    std::optional<std::string> realm() const { return request_ ? request_->realm() : std::nullopt; }
    orvo::Dictionary requestBody() const override;
    void didReceiveResponse(const orvo::Dictionary& response) override;
    void launchMethodInvocation() override;
    static bool isConnectionError(const orvo::Error& error);
    bool shouldRetryMethodInvocationAfterError(const orvo::Error& error);
    void didStopWithError(const orvo::Error& error) override;

    const std::shared_ptr<HXMInitialToken>& token() const { return token_; }
    void setToken(std::shared_ptr<HXMInitialToken> token) { token_ = std::move(token); }
    const std::string& policyVersion() const { return policyVersion_; }
    void setPolicyVersion(std::string version) { policyVersion_ = std::move(version); }
    const std::shared_ptr<HXMBaseAuthenticationRequest>& request() const { return request_; }
    void setRequest(std::shared_ptr<HXMBaseAuthenticationRequest> request) {
        request_ = std::move(request);
    }
    std::int64_t tryCounter() const { return tryCounter_; }
    // None while no attempt runs (the distant future).
    std::optional<orvo::Clock::Duration> startInvocationDate() const { return started_; }

private:
    void resetAttempts();

    std::shared_ptr<HXMInitialToken> token_;
    std::string policyVersion_ = "1.0";
    std::shared_ptr<HXMBaseAuthenticationRequest> request_;
    std::int64_t tryCounter_ = 0;
    std::optional<orvo::Clock::Duration> started_;
};

// The handler of this system: keeps the typed password for the flow controller and stores a
// newer server certificate ("t" and "dp" of a successful reply) through the provision manager
// before completing. A certificate is taken only from a reply that came over an https
// connection whose certificate check passed.
class HXMHTTPExternalAuthenticationHandler : public HXMHTTPAuthenticationHandler {
public:
    bool updatePublicKeyWithResponse(const orvo::Dictionary& response);
    void didStopWithResponse(const orvo::Dictionary& response) override;

    const std::optional<std::string>& password() const { return password_; }
    void setPassword(HXFText password) { password_ = passvane::ownedText(password); }

private:
    std::optional<std::string> password_;
};
