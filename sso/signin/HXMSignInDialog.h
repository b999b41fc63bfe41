// HXMSignInDialog: the base of every sign-in dialog: the request that pre-fills and receives the
// account name, the delegate that hears the user's decisions (the flow controller), the
// enable/disable state machine, and the editing model of the dialog's own fields (field-based
// forms) or of its widget (widget-based forms).
//
// State machine (signInDialogState): 0 initial, 1 enabled, 2 disabled, 3 becoming enabled, 4
// becoming disabled. controlsWillChangeState() moves to 3 or 4 and controlsDidChangeState() to 1
// or 2, each telling the delegate first, unless the move would change nothing (see the .cpp
// table). The view's appearance drives it: will appear runs the will step enabling, did appear
// the did step enabling, will disappear both steps disabling.
//
// Sign-in (onSignIn): re-enables the controls, stores the account name trimmed of blanks and in
// lower case as the request's userName, hands the password as typed to the delegate, then
// forgets any password held by the undo history.
//
// Ownership: held by std::shared_ptr; the delegate is held weakly, the request and the widget
// strongly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/TextField.h"
#include "sso/core/AtomicProperty.h"
#include "sso/signin/HXMDialog.h"
#include "sso/signin/HXMSignInDialogDelegate.h"
#include "sso/signin/HXMSignInDialogProtocol.h"
#include "sso/signin/HXMSignInEditingModel.h"
#include "sso/signin/HXMSignInWidgetDelegate.h"

class HXMSignInWidget;

class HXMSignInDialog : public HXMDialog,
                        public HXMSignInDialogProtocol,
                        public HXMSignInWidgetDelegate {
public:
    enum State : std::int64_t {
        kStateInitial = 0,
        kStateEnabled = 1,
        kStateDisabled = 2,
        kStateBecomingEnabled = 3,
        kStateBecomingDisabled = 4,
    };

    HXMSignInDialog() = default;
    ~HXMSignInDialog() override;

    void showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;
    void hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;
    std::shared_ptr<HXMSignInDialogDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<HXMSignInDialogDelegate>& delegate) override {
        delegate_ = delegate;
    }
    std::shared_ptr<HXMExternalAuthenticationRequestImpl> request() const override {
        return request_.get();
    }
    void setRequest(std::shared_ptr<HXMExternalAuthenticationRequestImpl> request) override {
        request_.set(std::move(request));
    }
    // The request's userName.
    std::optional<std::string> requestedUserName() const;
    // The texts of the account and password fields (the widget's; field-based forms their own).
    virtual std::u16string userNameString();
    orvo::WipedText passwordString() override;

    // The widget, made on first use with this dialog as its delegate.
    const std::shared_ptr<HXMSignInWidget>& widget();

    void disableControls(bool disable) override;
    void controlsWillChangeState(bool disabling);
    void controlsDidChangeState(bool disabling);
    std::int64_t signInDialogState() const { return signInDialogState_; }
    void setSignInDialogState(std::int64_t state) { signInDialogState_ = state; }

    bool shouldAuthenticateOnUserInput() override { return true; }
    virtual bool shouldSignIn();
    virtual void onSignIn();
    void onSignInTouchDown() { disableControls(true); }
    void onSignInTouchUpOutside() { disableControls(false); }
    void onSignInCancel();
    void onRecallo();
    // Sent before a cancellation closes the dialog; nothing in the base.
    virtual void signInDialogShouldClosed() {}

    void checkTextFields();
    void undoManagerDidUndo();
    void undoManagerDidRedo();

    const std::shared_ptr<orvo::TextField>& accountNameField() const { return accountNameField_; }
    void setAccountNameField(std::shared_ptr<orvo::TextField> field);
    const std::shared_ptr<orvo::TextField>& passwordField() const { return passwordField_; }
    void setPasswordField(std::shared_ptr<orvo::TextField> field);
    HXMSignInEditingModel& editingModel() { return model_; }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The widget's messages.
    void onSignIn(HXMSignInWidget&) override { onSignIn(); }
    void onRecallo(HXMSignInWidget&) override { onRecallo(); }

private:
    std::weak_ptr<HXMSignInDialogDelegate> delegate_;
    passvane::AtomicProperty<std::shared_ptr<HXMExternalAuthenticationRequestImpl>> request_;
    std::shared_ptr<HXMSignInWidget> widget_;
    std::int64_t signInDialogState_ = kStateInitial;
    std::shared_ptr<orvo::TextField> accountNameField_;
    std::shared_ptr<orvo::TextField> passwordField_;
    HXMSignInEditingModel model_;
};
