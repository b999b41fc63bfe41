/*
 * Builds an alert that uses the platform's own text fields, hands those fields to the base dialog
 * and turns button presses into sign-in or cancel calls. The style set in makeAlert decides which
 * field indexes viewDidLoad reads back, so the two must change together. Both button callbacks
 * ignore an alert that is not this dialog's own.
 */
#include "sso/signin/HXMSonvaleSignInDialog_Modern.h"

#include "platform/ui/Utf16.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMBaseLocale.h"

namespace {

std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

}  // namespace

std::shared_ptr<HXMAlertView> HXMSonvaleSignInDialog_Modern::makeAlert() {
    auto request = this->request();
    std::string name = request ? request->userName().value_or("") : "";
    // The message carries the account name when it is fixed and known. An editable name leaves the
    // message empty, because viewDidLoad puts the name into the login field instead.
    std::u16string message = !isUserNameEditable() && !name.empty() ? orvo::toUtf16(name) : u"";
    auto alert = HXMAlertView::make(dialogTitle(), message, weakSelf().lock(), localized("Cancel"),
                                    localized("Sign In"));
    alert->setAlertViewStyle(isUserNameEditable() ? orvo::AlertViewStyle::loginAndPasswordInput
                                                  : orvo::AlertViewStyle::secureTextInput);
    return alert;
}

void HXMSonvaleSignInDialog_Modern::viewDidLoad() {
    auto alert = signInDialog();
    bool login = alert->alertViewStyle() == orvo::AlertViewStyle::loginAndPasswordInput;
    auto self = weakSelf().lock();
    // With the login style the account name is field 0 and the password field 1. With the secure
    // style the password is field 0.
    auto password = alert->textFieldAtIndex(login ? 1 : 0);
    password->setDelegate(self);
    password->setPlaceholder(localized("Password"));
    password->setClearButtonMode(orvo::ClearButtonMode::whileEditing);
    password->setReturnKeyType(orvo::kReturnKeyGo);
    password->setKeyboardAppearance(orvo::KeyboardAppearance::alert);
    setPasswordField(password);
    // A null account field stands for a fixed name, and the setup below is then skipped.
    setAccountNameField(login ? alert->textFieldAtIndex(0) : nullptr);
    if (auto account = accountNameField()) {
        account->setPlaceholder(localized("Tolvane ID"));
        account->setDelegate(self);
        account->setClearButtonMode(orvo::ClearButtonMode::whileEditing);
        account->setKeyboardAppearance(orvo::KeyboardAppearance::alert);
        account->setKeyboardType(orvo::KeyboardType::email);
        account->setReturnKeyType(orvo::kReturnKeyNext);
        auto request = this->request();
        account->setText(orvo::toUtf16(request ? request->userName().value_or("") : ""));
    }
    // Starts the model with the prefilled name, or with an empty text when there is no account
    // field.
    editingModel().accountNameText =
        accountNameField() ? std::u16string(accountNameField()->text()) : u"";
}

void HXMSonvaleSignInDialog_Modern::alertViewClickedButton(orvo::AlertView& alert,
                                                           std::int64_t buttonIndex) {
    if (!isOwnAlert(alert)) {
        return;
    }
    // Keeps the dialog alive until this method returns, even if a call below releases the last
    // other reference.
    auto keep = shared_from_this();
    signInDialog()->setHxmAlertViewDelegate(nullptr);
    if (passwordField()) {
        (void)passwordField()->resignFirstResponder();
    }
    if (buttonIndex == 1) {
        onSignIn();
    } else if (buttonIndex == 0) {
        // Cancelling reports both halves of the state change before onSignInCancel runs.
        controlsWillChangeState(true);
        controlsDidChangeState(true);
        onSignInCancel();
    }
}

void HXMSonvaleSignInDialog_Modern::alertViewDidDismiss(orvo::AlertView& alert,
                                                        std::int64_t buttonIndex) {
    if (!isOwnAlert(alert)) {
        return;
    }
    // The base class handles the dismissal first, while the view is still in place.
    HXMSonvaleSignInDialog::alertViewDidDismiss(alert, buttonIndex);
    if (buttonIndex == 0) {
        dropView();  // the next signInDialog() builds a new alert
    }
}
