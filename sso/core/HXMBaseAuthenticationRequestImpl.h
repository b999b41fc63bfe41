// HXMBaseAuthenticationRequestImpl: the plain implementation of HXMBaseAuthenticationRequest;
// every property starts empty. Properties are atomic (each read and written whole under its own
// lock), so any thread may use the object. Shared by std::shared_ptr.
#pragma once

#include "sso/core/AtomicProperty.h"
#include "sso/core/HXMBaseAuthenticationRequest.h"

class HXMBaseAuthenticationRequestImpl : public virtual HXMBaseAuthenticationRequest {
public:
    std::optional<std::string> realm() const override { return realm_.get(); }
    void setRealm(HXFText realm) override;
    std::optional<std::string> userName() const override { return userName_.get(); }
    void setUserName(HXFText userName) override;
    std::optional<std::int64_t> appID() const override { return appID_.get(); }
    void setAppID(std::optional<std::int64_t> appID) override { appID_.set(appID); }
    std::optional<std::string> appIDKey() const override { return appIDKey_.get(); }
    void setAppIDKey(HXFText appIDKey) override;
    std::optional<double> serverResponseTimeout() const override {
        return serverResponseTimeout_.get();
    }
    void setServerResponseTimeout(std::optional<double> seconds) override {
        serverResponseTimeout_.set(seconds);
    }

private:
    passvane::AtomicProperty<std::optional<std::string>> realm_;
    passvane::AtomicProperty<std::optional<std::string>> userName_;
    passvane::AtomicProperty<std::optional<std::int64_t>> appID_;
    passvane::AtomicProperty<std::optional<std::string>> appIDKey_;
    passvane::AtomicProperty<std::optional<double>> serverResponseTimeout_;
};
