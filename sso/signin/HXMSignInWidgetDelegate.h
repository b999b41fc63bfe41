// HXMSignInWidgetDelegate: what the sign-in widget asks and tells its dialog: whether the
// password field's return key signs in, and the user's sign-in and recovery choices.
//
// Threads: main thread only.
#pragma once

class HXMSignInWidget;

class HXMSignInWidgetDelegate {
public:
    virtual ~HXMSignInWidgetDelegate() = default;

    virtual bool shouldAuthenticateOnUserInput() = 0;
    virtual void onSignIn(HXMSignInWidget& sender) = 0;
    virtual void onRecallo(HXMSignInWidget& sender) = 0;
};
