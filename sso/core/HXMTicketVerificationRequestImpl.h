// HXMTicketVerificationRequestImpl: the implementation of HXMTicketVerificationRequest that
// HXMRequest makes; every property starts empty. Properties are atomic; any thread. Shared by
// std::shared_ptr.
#pragma once

#include "sso/core/AtomicProperty.h"
#include "sso/core/HXMTicketVerificationRequest.h"

// Stores what a host fills in for one ticket verification and hands it back on request. Each
// property sits in its own atomic holder: a setter replaces the whole value and a getter returns a
// copy, so a caller can keep the result while another thread writes. Setting two properties is two
// separate steps, so a reader in between can see the new user name with the old realm; fill the
// request in before sharing it. Nothing is checked or defaulted here: a timeout of 0.5 reads back
// as 0.5, and a missing one stays missing.
class HXMTicketVerificationRequestImpl : public HXMTicketVerificationRequest {
public:
    std::optional<std::string> userName() const override { return userName_.get(); }
    void setUserName(HXFText userName) override { userName_.set(passvane::ownedText(userName)); }
    std::optional<std::string> realm() const override { return realm_.get(); }
    void setRealm(HXFText realm) override { realm_.set(passvane::ownedText(realm)); }
    std::optional<std::string> token() const override { return token_.get(); }
    void setToken(HXFText token) override { token_.set(passvane::ownedText(token)); }
    std::optional<std::string> appIDKey() const override { return appIDKey_.get(); }
    void setAppIDKey(HXFText appIDKey) override { appIDKey_.set(passvane::ownedText(appIDKey)); }
    std::optional<std::int64_t> appID() const override { return appID_.get(); }
    void setAppID(std::optional<std::int64_t> appID) override { appID_.set(appID); }
    std::optional<double> serverResponseTimeout() const override {
        return serverResponseTimeout_.get();
    }
    void setServerResponseTimeout(std::optional<double> seconds) override {
        serverResponseTimeout_.set(seconds);
    }
    std::any userInfo() const override { return userInfo_.get(); }
    void setUserInfo(std::any userInfo) override { userInfo_.set(std::move(userInfo)); }

private:
    passvane::AtomicProperty<std::optional<std::string>> userName_;
    passvane::AtomicProperty<std::optional<std::string>> realm_;
    passvane::AtomicProperty<std::optional<std::string>> token_;
    passvane::AtomicProperty<std::optional<std::string>> appIDKey_;
    passvane::AtomicProperty<std::optional<std::int64_t>> appID_;
    passvane::AtomicProperty<std::optional<double>> serverResponseTimeout_;
    passvane::AtomicProperty<std::any> userInfo_;
};
