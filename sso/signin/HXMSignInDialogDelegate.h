// HXMSignInDialogDelegate: what a sign-in dialog tells the flow controller: the user's decisions
// (sign in with a password, cancel, recover the password) and the four steps of its enabled state.
// The state messages are optional: the defaults do nothing, and the dialog's state moves anyway.
//
// The password of onSignIn() is UTF-8, valid only during the call: the dialog wipes its copy when
// the call returns, so a receiver that keeps it must copy it (and wipe its copy when done).
//
// Threads: main thread only.
#pragma once

#include <string_view>

class HXMSignInDialog;

class HXMSignInDialogDelegate {
public:
    virtual ~HXMSignInDialogDelegate() = default;

    virtual void onSignIn(HXMSignInDialog& dialog, std::string_view password) = 0;
    virtual void onSignInCancel(HXMSignInDialog& dialog) = 0;
    virtual void onRecallo(HXMSignInDialog& dialog) = 0;

    virtual void signInDialogWillBecomeEnabled() {}
    virtual void signInDialogDidBecomeEnabled() {}
    virtual void signInDialogWillBecomeDisabled() {}
    virtual void signInDialogDidBecomeDisabled() {}
};
