/*
 * Ties the sign-in widget and the host's own controls to the sign-in actions of the base dialog.
 * Loading the view fills the account field from the request and starts observing both text fields;
 * a change in either runs checkFields(), which sets the sign-in controls from the widget's editing
 * model. The setters go through replaceButton() or replaceBarButton(), which detach the old
 * control before attaching the new one. Callbacks hold the dialog weakly, so a std::shared_ptr
 * must own it before a control is set or the view loads.
 */
#include "sso/signin/HXMSignInDialogCustom.h"

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMSignInWidget.h"

namespace {

// wire() and unwire() must pass the same name for the same event, because removal names the
// target, action and event again.
constexpr const char* kSignInAction = "onSignIn:";
constexpr const char* kTouchDownAction = "onSignInTouchDown:";
constexpr const char* kTouchUpOutsideAction = "onSignInTouchUpOutside:";
constexpr const char* kCancelAction = "onSignInCancel:";

}  // namespace

// Passing nullptr as the new control keeps the replace calls away from weakSelf(), whose
// shared_from_this() would throw during destruction.
HXMSignInDialogCustom::~HXMSignInDialogCustom() {
    passwordChanges_ = {};
    accountChanges_ = {};
    // A button may still be disabled here, for instance because the password was empty. Enabling
    // has to come before the replace calls below, which empty the slots.
    for (const auto& button : {signInButton_, cancelButton_}) {
        if (button) {
            button->setEnabled(true);
        }
    }
    for (const auto& item : {signInBarButton_, cancelBarButton_}) {
        if (item) {
            item->setEnabled(true);  // a host's bar items must not stay disabled either
        }
    }
    (void)replaceButton(signInButton_, nullptr, Role::signIn);
    (void)replaceButton(cancelButton_, nullptr, Role::cancel);
    (void)replaceBarButton(signInBarButton_, nullptr, Role::signIn);
    (void)replaceBarButton(cancelBarButton_, nullptr, Role::cancel);
    dropView();
}

orvo::Point HXMSignInDialogCustom::widgetPosition() {
    return widget()->position();
}

void HXMSignInDialogCustom::setWidgetPosition(orvo::Point position) {
    widget()->setPosition(position);
}

std::string HXMSignInDialogCustom::widgetAccountLabel() {
    return orvo::toUtf8(widget()->accountLabel()->text());
}

void HXMSignInDialogCustom::setWidgetAccountLabel(std::string_view label) {
    widget()->accountLabel()->setText(orvo::toUtf16(label));
}

std::int64_t HXMSignInDialogCustom::widgetPasswordReturnKeyType() {
    return widget()->passwordField()->returnKeyType();
}

void HXMSignInDialogCustom::setWidgetPasswordReturnKeyType(std::int64_t type) {
    widget()->passwordField()->setReturnKeyType(type);
}

void HXMSignInDialogCustom::setSignInButton(std::shared_ptr<orvo::Button> button) {
    // A newly attached button takes the current enabled state at once instead of keeping the
    // host's until the next text change. Setting the same button again skips this.
    if (replaceButton(signInButton_, std::move(button), Role::signIn)) {
        checkFields();
    }
}

void HXMSignInDialogCustom::setSignInBarButton(std::shared_ptr<orvo::BarButtonItem> item) {
    if (replaceBarButton(signInBarButton_, std::move(item), Role::signIn)) {
        checkFields();
    }
}

void HXMSignInDialogCustom::setCancelButton(std::shared_ptr<orvo::Button> button) {
    (void)replaceButton(cancelButton_, std::move(button), Role::cancel);
}

void HXMSignInDialogCustom::setCancelBarButton(std::shared_ptr<orvo::BarButtonItem> item) {
    (void)replaceBarButton(cancelBarButton_, std::move(item), Role::cancel);
}

void HXMSignInDialogCustom::showWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& parent, bool /*animated*/) {
    if (parent) {
        parent->view()->addSubview(view());
    }
}

void HXMSignInDialogCustom::hideWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& /*parent*/, bool /*animated*/) {
    // Hiding a dialog whose view was never loaded does nothing. The parent is not needed, since
    // the view is taken out of whichever superview holds it.
    if (isViewLoaded()) {
        view()->removeFromSuperview();
    }
}

void HXMSignInDialogCustom::checkFields() {
    widget()->checkTextFields();
    bool enabled = shouldSignIn();
    if (signInButton_) {
        signInButton_->setEnabled(enabled);
    }
    if (signInBarButton_) {
        signInBarButton_->setEnabled(enabled);
    }
}

// Reads the editing model, not the fields, and tests only for emptiness: a single space counts as
// text, while account "ann" with an empty password gives false.
bool HXMSignInDialogCustom::shouldSignIn() {
    auto& model = widget()->editingModel();
    return !model.passwordText.empty() && !model.accountNameText.empty();
}

void HXMSignInDialogCustom::disableControls(bool disable) {
    controlsWillChangeState(disable);
    widget()->disableControls(disable);
    for (const auto& item : {signInBarButton_, cancelBarButton_}) {
        if (item) {
            item->setEnabled(!disable);
        }
    }
    for (const auto& button : {signInButton_, cancelButton_}) {
        if (button) {
            button->setEnabled(!disable);
        }
    }
    // The loops above enable all four controls regardless of the text, so checkFields() must
    // follow them. With an empty password, disableControls(false) first enables the sign-in button
    // and then disables it here, while cancel stays enabled.
    if (!disable) {
        checkFields();
    }
    controlsDidChangeState(disable);
}

void HXMSignInDialogCustom::onSignIn() {
    if (shouldSignIn()) {
        HXMSignInDialog::onSignIn();
    }
}

void HXMSignInDialogCustom::loadView() {
    auto& widget = this->widget();
    setView(widget->table());
    auto request = this->request();
    // A missing request and a request without a user name both give an empty account name.
    std::u16string name = orvo::toUtf16(request ? request->userName().value_or("") : "");
    // The name goes into the model as well as the field: shouldSignIn() looks only at the model,
    // so filling the field alone could leave a visible name that does not count.
    widget->editingModel().accountNameText = name;
    auto& account = widget->accountField();
    account->setText(name);
    // Without a request the account name stays editable; only a request can lock it.
    bool editable = !request || request->userNameFieldEditable();
    account->setUserInteractionEnabled(editable);
    if (!editable) {
        account->setAccessibilityNotEnabled(true);
    }
    account->setKeyboardType(orvo::KeyboardType::email);

    // The dialog keeps the observer tokens until its destructor. A strong reference in the
    // callback could therefore keep the dialog alive for good.
    auto weak = weakSelf();
    auto changed = [weak](const orvo::Notification&) {
        if (auto self = weak.lock()) {
            self->checkFields();
        }
    };
    auto& center = *orvo::NotificationCenter::defaultCenter();
    passwordChanges_ = center.addObserver(orvo::TextField::kTextDidChangeNotification,
                                          widget->passwordField(), nullptr, changed);
    accountChanges_ =
        center.addObserver(orvo::TextField::kTextDidChangeNotification, account, nullptr, changed);
}

// Returns true only if the slot changed; null over null counts as unchanged. The old button must
// be unwired before the move overwrites the slot, the last place here that refers to it.
bool HXMSignInDialogCustom::replaceButton(std::shared_ptr<orvo::Button>& slot,
                                          std::shared_ptr<orvo::Button> button, Role role) {
    if (slot == button) {
        return false;
    }
    if (slot) {
        unwire(*slot, role);
    }
    slot = std::move(button);
    if (slot) {
        wire(*slot, role);
    }
    return true;
}

bool HXMSignInDialogCustom::replaceBarButton(std::shared_ptr<orvo::BarButtonItem>& slot,
                                             std::shared_ptr<orvo::BarButtonItem> item, Role role) {
    if (slot == item) {
        return false;
    }
    if (slot) {
        slot->clearTargetAction();
    }
    slot = std::move(item);
    if (slot) {
        // weakSelf() is reached only for a non-null item, which is what lets the destructor clear
        // the slot through this method.
        auto weak = weakSelf();
        slot->setTargetAction(this, role == Role::signIn ? kSignInAction : kCancelAction,
                              [weak, role](orvo::BarButtonItem&) {
                                  if (auto self = weak.lock()) {
                                      role == Role::signIn ? self->onSignIn()
                                                           : self->onSignInCancel();
                                  }
                              });
    }
    return true;
}

void HXMSignInDialogCustom::wire(orvo::Button& button, Role role) {
    auto weak = weakSelf();
    // Turns a member function into a control handler. The locked pointer lives until the action
    // returns, so the dialog survives even if the action drops its last other owner.
    auto call = [weak](void (HXMSignInDialogCustom::*action)()) {
        return [weak, action](orvo::Control&) {
            if (auto self = weak.lock()) {
                (self.get()->*action)();
            }
        };
    };
    if (role == Role::cancel) {
        button.addTarget(this, kCancelAction, orvo::kTouchUpInside,
                         call(&HXMSignInDialogCustom::onSignInCancel));
        return;
    }
    button.addTarget(this, kSignInAction, orvo::kTouchUpInside,
                     call(&HXMSignInDialogCustom::onSignIn));
    button.addTarget(this, kTouchDownAction, orvo::kTouchDown,
                     call(&HXMSignInDialogCustom::onSignInTouchDown));
    button.addTarget(this, kTouchUpOutsideAction, orvo::kTouchUpOutside,
                     call(&HXMSignInDialogCustom::onSignInTouchUpOutside));
}

// Mirrors wire() role by role, so an event added there must be removed here too. It uses the
// dialog only as a plain target pointer and therefore also works in the destructor.
void HXMSignInDialogCustom::unwire(orvo::Button& button, Role role) {
    if (role == Role::cancel) {
        button.removeTarget(this, kCancelAction, orvo::kTouchUpInside);
        return;
    }
    button.removeTarget(this, kSignInAction, orvo::kTouchUpInside);
    button.removeTarget(this, kTouchDownAction, orvo::kTouchDown);
    button.removeTarget(this, kTouchUpOutsideAction, orvo::kTouchUpOutside);
}

// shared_from_this() throws std::bad_weak_ptr if no std::shared_ptr owns the dialog, so neither a
// constructor nor an instance on the stack may get here.
std::weak_ptr<HXMSignInDialogCustom> HXMSignInDialogCustom::weakSelf() {
    return std::static_pointer_cast<HXMSignInDialogCustom>(shared_from_this());
}
