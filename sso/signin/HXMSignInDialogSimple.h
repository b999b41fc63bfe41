// HXMSignInDialogSimple: the library's full-screen sign-in dialog, presented modally over the
// host's controller: a logo, the account and password fields (HXMSimpleTextField) and a row of
// two image buttons (cancel, sign in). The host may give a logo, a background colour, an account
// placeholder and a notice text with its colour; they take effect when the view is built.
//
// dialog() makes the layout of the running system: HXMSignInDialogSimple_Modern (constraints and
// a parallax background) or HXMSignInDialogSimple_Legacy (computed frames). The sign-in button is
// enabled only while both fields hold text; Return in the password field signs in only then.
// Unlike the widget, there is no password length limit. Sizes follow the device kind: a device
// that reports an idiom other than the phone's takes the tablet values.
//
// Built-in images come from imageNamed(), the library's compiled-in image lookup; a missing image
// leaves the field or button unthemed and the dialog working.
//
// Ownership: held by std::shared_ptr; it is the delegate of both fields (held weakly by them).
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextFieldDelegate.h"
#include "sso/signin/HXMSignInDialog.h"

class HXMSignInDialogSimple : public HXMSignInDialog, public orvo::TextFieldDelegate {
public:
    static std::shared_ptr<HXMSignInDialogSimple> dialog();
    static std::shared_ptr<HXMSignInDialogSimple> dialogForModernSystem(bool modern);
    ~HXMSignInDialogSimple() override;

    std::shared_ptr<orvo::Image> logo() const { return logo_.get(); }
    void setLogo(std::shared_ptr<orvo::Image> logo) { logo_.set(std::move(logo)); }
    std::optional<orvo::Color> backgroundColor() const { return backgroundColor_.get(); }
    virtual void setBackgroundColor(std::optional<orvo::Color> color) {
        backgroundColor_.set(color);
    }
    std::optional<std::string> accountNameFieldPlaceholder() const { return placeholder_.get(); }
    void setAccountNameFieldPlaceholder(std::optional<std::string> text) {
        placeholder_.set(std::move(text));
    }
    std::string licenseText();
    void setLicenseText(std::string_view text);
    orvo::Color licenseTextColor();
    void setLicenseTextColor(orvo::Color color);
    const std::shared_ptr<orvo::Label>& licenseTextField();

    // The buttons, built on first call at 0, 0 in the device's button size; the fields are built
    // with the view.
    const std::shared_ptr<orvo::Button>& loginButton();
    const std::shared_ptr<orvo::Button>& cancelButton();
    static orvo::Size buttonSize() { return isTablet() ? orvo::Size{101, 38} : orvo::Size{78, 30}; }
    static orvo::Size fieldSize() { return isTablet() ? orvo::Size{348, 43} : orvo::Size{280, 33}; }
    static double verticalSpacing() { return isTablet() ? 34 : 25; }
    const std::shared_ptr<orvo::View>& backgroudView() const { return backgroudView_; }

    std::u16string userNameString() override;
    orvo::WipedText passwordString() override;
    void checkFields();
    void focus();
    void onSignIn() override;
    void disableControls(bool disable) override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    bool textFieldShouldBeginEditing(orvo::TextField& field) override;
    bool textFieldShouldChangeCharacters(orvo::TextField& field, orvo::TextRange range,
                                         std::u16string_view replacement) override;
    bool textFieldShouldClear(orvo::TextField& field) override;
    bool textFieldShouldReturn(orvo::TextField& field) override;

    static bool isTablet();
    static std::shared_ptr<orvo::Image> imageNamed(std::string_view name);

protected:
    HXMSignInDialogSimple() = default;

    // The plain view over the application frame that each layout starts from.
    void loadView() override;
    // Steps shared by the layouts once their views are in place: the request's name into the
    // account field, and the observation of text changes, undo and redo.
    void finishBuilding();
    // The fields, as the layouts make them: both HXMSimpleTextField with the dialog's settings.
    std::shared_ptr<orvo::TextField> makeField(orvo::Rect frame, bool password);
    std::shared_ptr<orvo::Button> makeButton(bool signIn);
    std::weak_ptr<HXMSignInDialogSimple> weakSelf();

    std::shared_ptr<orvo::View> backgroudView_;

private:
    std::shared_ptr<orvo::Button> loginButton_;
    std::shared_ptr<orvo::Button> cancelButton_;
    passvane::AtomicProperty<std::shared_ptr<orvo::Image>> logo_;
    passvane::AtomicProperty<std::optional<orvo::Color>> backgroundColor_;
    passvane::AtomicProperty<std::optional<std::string>> placeholder_;
    std::shared_ptr<orvo::Label> licenseTextField_;
    orvo::ObserverToken accountChanges_;
    orvo::ObserverToken passwordChanges_;
    orvo::ObserverToken undoObserver_;
    orvo::ObserverToken redoObserver_;
};
