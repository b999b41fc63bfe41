// HXMSonvaleSignInDialog: the sign-in dialog in the form of an alert: a title, the account and
// password fields (or the password field alone when the name is fixed) and the buttons "Cancel"
// (index 0) and "Sign In" (index 1). The alert is the dialog's view; it closes by itself when a
// button is pressed, and disableControls(false) opens it again while the dialog is shown.
//
// dialog() makes the variant of the running system: HXMSonvaleSignInDialog_Modern (the alert's
// own text-input fields) or HXMSonvaleSignInDialog_Legacy (its own fields laid into the alert).
// show sets isShown and shows the alert once; hide only clears isShown. While the alert is on
// screen the dialog observes the undo and redo notifications and the fields' text changes; when it
// has closed it stops and forgets its undo history. Passwords longer than kMaxPasswordLength
// UTF-16 units are refused; titles longer than 70 units are cut (never inside a surrogate pair).
//
// Ownership: held by std::shared_ptr; it is the alert's delegate (held weakly by the alert).
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextFieldDelegate.h"
#include "sso/signin/HXMAlertView.h"
#include "sso/signin/HXMSignInDialog.h"
#include "sso/signin/hxmAlertViewDelegateProtocol.h"

class HXMSonvaleSignInDialog : public HXMSignInDialog,
                               public orvo::TextFieldDelegate,
                               public orvo::AlertViewDelegate,
                               public hxmAlertViewDelegateProtocol {
public:
    enum FirstResponder : std::int64_t {
        kNoResponder = 0,
        kAccountResponder = 1,
        kPasswordResponder = 2
    };
    static constexpr std::size_t kMaxPromptLength = 70;

    static std::shared_ptr<HXMSonvaleSignInDialog> dialog();
    static std::shared_ptr<HXMSonvaleSignInDialog> dialogForModernSystem(bool modern);
    ~HXMSonvaleSignInDialog() override;

    bool isShown() const { return isShown_; }
    bool isUserNameEditable() const { return isUserNameEditable_; }
    void setIsUserNameEditable(bool editable) { isUserNameEditable_ = editable; }
    const std::u16string& titleField() const { return titleField_; }
    orvo::Orientation previousInterfaceOrientation() const { return previousOrientation_; }
    orvo::Size titleStringSize() const { return titleStringSize_; }
    std::int64_t currentFirstResponder() const { return currentFirstResponder_; }
    virtual orvo::Rect userNameFrame() { return {}; }
    virtual orvo::Rect passwordFrame() { return {}; }
    static bool isPortraitMode();

    // The alert, built when there is none.
    std::shared_ptr<HXMAlertView> signInDialog();
    std::u16string dialogTitle();

    void showWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;
    void hideWithParentViewController(const std::shared_ptr<orvo::ViewController>& parent,
                                      bool animated) override;
    void disableControls(bool disable) override;
    void signInDialogShouldClosed() override;
    void applicationDidEnterBackground() override;
    std::u16string userNameString() override;
    orvo::WipedText passwordString() override;
    std::int64_t statusBarStyle() const override;

    virtual void handleTextFieldShouldReturnOnNonPasswordField() {}
    virtual bool shouldPasswordTextFieldReturnOnSignInDisallowed() { return false; }
    virtual void handleRotation() {}

    bool textFieldShouldBeginEditing(orvo::TextField& field) override;
    bool textFieldShouldChangeCharacters(orvo::TextField& field, orvo::TextRange range,
                                         std::u16string_view replacement) override;
    bool textFieldShouldClear(orvo::TextField& field) override;
    bool textFieldShouldReturn(orvo::TextField& field) override;

    void willPresentAlertView(orvo::AlertView& alert) override;
    void alertViewDidDismiss(orvo::AlertView& alert, std::int64_t buttonIndex) override;

    void hxmAlertViewWillBecomeVisible() override;
    void hxmAlertViewWillBecomeInvisible() override;

protected:
    HXMSonvaleSignInDialog() = default;

    void loadView() override;
    // The alert of the variant, with its title, buttons and style.
    virtual std::shared_ptr<HXMAlertView> makeAlert() = 0;
    bool isOwnAlert(const orvo::AlertView& alert);
    void resetStoredTexts();
    void stopObserving();
    // The legacy layout's own fields and its rotation handling.
    void setUpOwnFields();
    bool changeTitleStringIfNeeded();
    void didRotate();
    void placeFields(double extraY);
    static bool isPhone();
    double extraTitleLines() const;
    std::weak_ptr<HXMSonvaleSignInDialog> weakSelf();

    std::u16string titleField_;
    orvo::Orientation previousOrientation_ = orvo::Orientation::portrait;
    orvo::Size titleStringSize_;
    std::int64_t currentFirstResponder_ = kNoResponder;
    orvo::ObserverToken rotationObserver_;

private:
    void observeEditing();

    bool isShown_ = false;
    bool isUserNameEditable_ = false;
    orvo::ObserverToken undoObserver_;
    orvo::ObserverToken redoObserver_;
    orvo::ObserverToken accountChanges_;
    orvo::ObserverToken passwordChanges_;
};
