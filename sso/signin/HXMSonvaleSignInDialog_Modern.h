// HXMSonvaleSignInDialog_Modern: the alert-style sign-in dialog on a modern system: the alert's
// own text-input fields (login and password, or the password alone when the name is fixed), the
// "Sign In" button enabled only while signing in is possible, and a new alert after a cancel.
// Threads: main thread only.
#pragma once

#include "sso/signin/HXMSonvaleSignInDialog.h"

class HXMSonvaleSignInDialog_Modern : public HXMSonvaleSignInDialog {
public:
    void alertViewClickedButton(orvo::AlertView& alert, std::int64_t buttonIndex) override;
    bool alertViewShouldEnableFirstOtherButton(orvo::AlertView&) override { return shouldSignIn(); }
    void alertViewDidDismiss(orvo::AlertView& alert, std::int64_t buttonIndex) override;

protected:
    std::shared_ptr<HXMAlertView> makeAlert() override;
    void viewDidLoad() override;
};
