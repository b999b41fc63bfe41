/*
 * Connects the sign-in controls to the delegate and the request. User actions arrive from the
 * widget or from the dialog's own fields and are passed on to the delegate, while the view's
 * appearance callbacks move the enabled/disabled state. Edits, undo and redo on the dialog's own
 * fields go to the editing model. The delegate is locked afresh for each message, and a message is
 * dropped when it is gone.
 */
#include "sso/signin/HXMSignInDialog.h"

#include <string.h>

#include "platform/ui/Utf16.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMSignInWidget.h"

namespace {

// checkTextFields() of any dialog is running (one process-wide guard).
bool resynchronising = false;

}  // namespace

// Clears the model's texts before the fields, widget and request are released.
HXMSignInDialog::~HXMSignInDialog() {
    model_.clearTexts();
    accountNameField_.reset();  // fields hold their delegate weakly: nothing to unregister
    passwordField_.reset();
    widget_.reset();
    request_.set(nullptr);
}

void HXMSignInDialog::showWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& parent, bool animated) {
    HXMDialog::showWithParentViewController(parent, animated);
}

void HXMSignInDialog::hideWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& parent, bool animated) {
    HXMDialog::hideWithParentViewController(parent, animated);
}

std::optional<std::string> HXMSignInDialog::requestedUserName() const {
    auto request = this->request();
    return request ? request->userName() : std::nullopt;
}

std::u16string HXMSignInDialog::userNameString() {
    return std::u16string(widget()->accountField()->text());
}

orvo::WipedText HXMSignInDialog::passwordString() {
    return orvo::WipedText(widget()->passwordField()->text());
}

// Must not be called from a constructor or destructor when the widget is still missing, because
// shared_from_this() needs a live shared owner.
const std::shared_ptr<HXMSignInWidget>& HXMSignInDialog::widget() {
    if (!widget_) {
        widget_ = HXMSignInWidget::widget();
        widget_->setDelegate(std::static_pointer_cast<HXMSignInDialog>(shared_from_this()));
    }
    return widget_;
}

// Creates the widget if there is none yet.
void HXMSignInDialog::disableControls(bool disable) {
    widget()->disableControls(disable);
}

// The moves, by state (W = will step, D = did step, "-" = nothing):
//   state          W enabling  W disabling  D enabling  D disabling
//   0 initial      3           4            1           2
//   1 enabled      -           4            -           2
//   2 disabled     3           -            1           -
//   3 becoming en. -           4            1           2
//   4 becoming di. 3           -            1           2
void HXMSignInDialog::controlsWillChangeState(bool disabling) {
    std::int64_t target = disabling ? kStateBecomingDisabled : kStateBecomingEnabled;
    if (signInDialogState_ == target || (signInDialogState_ == kStateDisabled && disabling) ||
        (signInDialogState_ == kStateEnabled && !disabling)) {
        return;
    }
    // The delegate is told before the state is stored, so signInDialogState() still gives the old
    // state during the call.
    if (auto delegate = this->delegate()) {
        disabling ? delegate->signInDialogWillBecomeDisabled()
                  : delegate->signInDialogWillBecomeEnabled();
    }
    signInDialogState_ = target;
}

void HXMSignInDialog::controlsDidChangeState(bool disabling) {
    std::int64_t target = disabling ? kStateDisabled : kStateEnabled;
    if (signInDialogState_ == target) {
        return;
    }
    if (auto delegate = this->delegate()) {
        disabling ? delegate->signInDialogDidBecomeDisabled()
                  : delegate->signInDialogDidBecomeEnabled();
    }
    signInDialogState_ = target;
}

// Looks only at the dialog's own fields, not the widget's. A missing password field means no,
// while a missing account field is accepted, so a form that asks for the password alone can still
// sign in.
bool HXMSignInDialog::shouldSignIn() {
    return passwordField_ && !passwordField_->text().empty() &&
           (!accountNameField_ || !accountNameField_->text().empty());
}

void HXMSignInDialog::onSignIn() {
    disableControls(false);
    // For example, " Anna " becomes "anna". It is stored in the request before the delegate is
    // called, so the delegate can read the final name there.
    std::u16string name = orvo::lowercased(orvo::trimmingBlanks(userNameString()));
    if (auto request = this->request()) {
        request->setUserName(orvo::toUtf8(name));
    }
    std::string password = orvo::toUtf8(passwordString().view());
    if (auto delegate = this->delegate()) {
        delegate->onSignIn(*this, password);
    }
    // Wipes this UTF-8 copy once the delegate has returned; explicit_bzero() is used because a
    // plain memset() on a string about to die may be optimised away. A delegate that needs the
    // password later has to keep its own copy.
    explicit_bzero(password.data(), password.size());
    model_.forgetPasswordHistory();
    // Tests the member instead of calling widget(), which would create a widget just to clear it.
    if (widget_) {
        widget_->forgetPasswordHistory();
    }
}

void HXMSignInDialog::onSignInCancel() {
    if (auto delegate = this->delegate()) {
        delegate->onSignInCancel(*this);
    }
}

void HXMSignInDialog::onRecallo() {
    if (auto delegate = this->delegate()) {
        delegate->onRecallo(*this);
    }
}

// Writing to a field during resynchronisation may report another text change and lead back here;
// the guard turns such a nested call into a no-op.
void HXMSignInDialog::checkTextFields() {
    if (resynchronising) {
        return;
    }
    resynchronising = true;
    model_.resynchronise(accountNameField_.get(), passwordField_.get());
    resynchronising = false;
}

void HXMSignInDialog::undoManagerDidUndo() {
    model_.undo(accountNameField_.get(), passwordField_.get());
}

void HXMSignInDialog::undoManagerDidRedo() {
    model_.redo(accountNameField_.get(), passwordField_.get());
}

void HXMSignInDialog::setAccountNameField(std::shared_ptr<orvo::TextField> field) {
    accountNameField_ = std::move(field);
}

void HXMSignInDialog::setPasswordField(std::shared_ptr<orvo::TextField> field) {
    passwordField_ = std::move(field);
}

// On a first appearance the state goes from 0 to 3 here and to 1 in viewDidAppear().
void HXMSignInDialog::viewWillAppear(bool animated) {
    controlsWillChangeState(false);
    HXMDialog::viewWillAppear(animated);
}

void HXMSignInDialog::viewDidAppear(bool animated) {
    HXMDialog::viewDidAppear(animated);
    controlsDidChangeState(false);
}

// Both steps run before the view is gone: an enabled dialog goes from 1 to 4 to 2, and a later
// appearance takes it from 2 to 3 to 1.
void HXMSignInDialog::viewWillDisappear(bool animated) {
    controlsWillChangeState(true);
    HXMDialog::viewWillDisappear(animated);
    controlsDidChangeState(true);
}
