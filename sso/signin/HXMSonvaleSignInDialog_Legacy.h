// HXMSonvaleSignInDialog_Legacy: the alert-style sign-in dialog on an older system: the title
// padded with empty lines to open a gap, its own account and password fields laid into the gap,
// the alert at a fixed height on screen, long titles shortened in landscape, the alert re-laid
// when a phone rotates, and the keyboard kept on the right field while the alert fades out and
// in. "Sign In" takes presses only while both fields hold text, as in every other sign-in form.
// Threads: main thread only.
#pragma once

#include "sso/signin/HXMSonvaleSignInDialog.h"

class HXMSonvaleSignInDialog_Legacy : public HXMSonvaleSignInDialog {
public:
    orvo::Rect userNameFrame() override;
    orvo::Rect passwordFrame() override;
    void handleRotation() override;
    void handleTextFieldShouldReturnOnNonPasswordField() override;

    void willPresentAlertView(orvo::AlertView& alert) override;
    void alertViewClickedButton(orvo::AlertView& alert, std::int64_t buttonIndex) override;
    void alertViewDidDismiss(orvo::AlertView& alert, std::int64_t buttonIndex) override;
    bool alertViewShouldEnableFirstOtherButton(orvo::AlertView&) override { return shouldSignIn(); }

protected:
    std::shared_ptr<HXMAlertView> makeAlert() override;
    void viewDidLoad() override { setUpOwnFields(); }
};
