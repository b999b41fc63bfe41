// HXMAuthenticationResponseImpl: the implementation of HXMAuthenticationResponse and
// HXMAuthenticationResponse_URLAccess, made empty by authenticationResponse() and filled by the
// flow controller at the end of an exchange. Properties are atomic; any thread. Shared by
// std::shared_ptr.
#pragma once

#include <memory>

#include "sso/core/AtomicProperty.h"
#include "sso/core/HXFTypes.h"
#include "sso/core/HXMAuthenticationResponse.h"
#include "sso/core/HXMAuthenticationResponse_URLAccess.h"

// Stores the outcome of a sign-in behind two read-only interfaces; the setters exist only on this
// class, so code holding an interface pointer can read but not fill it. Each property is atomic by
// itself, not the set: a reader running alongside the setters may see a new token with an old
// error. Finish filling the response before sharing it.
class HXMAuthenticationResponseImpl : public HXMAuthenticationResponse,
                                      public HXMAuthenticationResponse_URLAccess {
public:
    static std::shared_ptr<HXMAuthenticationResponseImpl> authenticationResponse();

    std::optional<std::string> token() const override { return token_.get(); }
    // The view is copied into an owned string, so the caller's buffer may go away after the call.
    void setToken(HXFText token) { token_.set(passvane::ownedText(token)); }
    std::optional<std::string> userName() const override { return userName_.get(); }
    void setUserName(HXFText userName) { userName_.set(passvane::ownedText(userName)); }
    std::optional<orvo::Dictionary> rawResponseData() const override {
        return rawResponseData_.get();
    }
    void setRawResponseData(std::optional<orvo::Dictionary> data) {
        rawResponseData_.set(std::move(data));
    }
    std::optional<orvo::Error> error() const override { return error_.get(); }
    void setError(std::optional<orvo::Error> error) { error_.set(std::move(error)); }
    std::optional<orvo::Url> responseUrl() const override { return responseUrl_.get(); }
    void setResponseUrl(std::optional<orvo::Url> url) { responseUrl_.set(std::move(url)); }

private:
    // A new response has none in each of these until its setter runs.
    passvane::AtomicProperty<std::optional<std::string>> token_;
    passvane::AtomicProperty<std::optional<std::string>> userName_;
    passvane::AtomicProperty<std::optional<orvo::Dictionary>> rawResponseData_;
    passvane::AtomicProperty<std::optional<orvo::Error>> error_;
    passvane::AtomicProperty<std::optional<orvo::Url>> responseUrl_;
};
