// HXMExternalAuthenticationRequestImpl: the implementation of HXMExternalAuthenticationRequest
// that HXMRequest makes; userNameFieldEditable starts YES, the other flags NO. Properties are
// atomic; any thread. Shared by std::shared_ptr.
#pragma once

#include <atomic>

#include "sso/core/AtomicProperty.h"
#include "sso/core/HXMBaseAuthenticationRequestImpl.h"
#include "sso/core/HXMExternalAuthenticationRequest.h"

// Adds the dialog choices to the plain request. Both bases inherit HXMBaseAuthenticationRequest
// virtually, so the object holds a single copy of it, and the accessors of
// HXMBaseAuthenticationRequestImpl implement it for both sides. Without virtual inheritance those
// accessors would stay abstract on the other side and this class could not be instantiated.
class HXMExternalAuthenticationRequestImpl : public HXMBaseAuthenticationRequestImpl,
                                             public HXMExternalAuthenticationRequest {
public:
    bool useAlertView() const override { return useAlertView_; }
    void setUseAlertView(bool useAlertView) override { useAlertView_ = useAlertView; }
    bool userNameFieldEditable() const override { return userNameFieldEditable_; }
    void setUserNameFieldEditable(bool editable) override { userNameFieldEditable_ = editable; }
    std::optional<std::string> alertViewPrompt() const override { return alertViewPrompt_.get(); }
    void setAlertViewPrompt(HXFText prompt) override;
    bool automaticallyCancelWhenSwitchingToBackground() const override {
        return automaticallyCancel_;
    }
    void setAutomaticallyCancelWhenSwitchingToBackground(bool cancel) override {
        automaticallyCancel_ = cancel;
    }

private:
    std::atomic<bool> useAlertView_{false};
    // The one flag that starts true: the account name stays editable unless the host forbids it.
    std::atomic<bool> userNameFieldEditable_{true};
    // A string is not trivially copyable, so std::atomic cannot hold it as it does the flags.
    passvane::AtomicProperty<std::optional<std::string>> alertViewPrompt_;
    std::atomic<bool> automaticallyCancel_{false};
};
