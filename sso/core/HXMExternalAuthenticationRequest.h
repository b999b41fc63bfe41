// HXMExternalAuthenticationRequest: the sign-in request of this system, an
// HXMBaseAuthenticationRequest with the choices of the library's own sign-in dialogs.
//
// useAlertView (NO): sign in with the alert-style dialog, hidden by the library at the end.
// userNameFieldEditable (YES): whether the user may change the pre-filled account name.
// alertViewPrompt (none): the alert-style dialog's title text.
// automaticallyCancelWhenSwitchingToBackground (NO): cancel the sign-in when the app goes to the
//   background. Properties are read and written whole from any thread.
#pragma once

#include <optional>
#include <string>

#include "sso/core/HXMBaseAuthenticationRequest.h"

class HXMExternalAuthenticationRequest : public virtual HXMBaseAuthenticationRequest {
public:
    virtual bool useAlertView() const = 0;
    virtual void setUseAlertView(bool useAlertView) = 0;
    virtual bool userNameFieldEditable() const = 0;
    virtual void setUserNameFieldEditable(bool editable) = 0;
    virtual std::optional<std::string> alertViewPrompt() const = 0;
    virtual void setAlertViewPrompt(HXFText prompt) = 0;
    virtual bool automaticallyCancelWhenSwitchingToBackground() const = 0;
    virtual void setAutomaticallyCancelWhenSwitchingToBackground(bool cancel) = 0;
};
