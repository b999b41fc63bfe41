/*
 * Supplies what both layouts of the full-screen sign-in dialog share: the choice of layout, the
 * themed fields and buttons, and the handling of input. Once a layout has its fields in place,
 * finishBuilding() fills in the account name and starts the observers. The field delegate methods
 * report edits to the editing model, and text changes run checkFields(), which enables or disables
 * the sign-in button. A tap on that button or Return in the password field leads to onSignIn(),
 * which goes on to the base class only if shouldSignIn() agrees. Fields and buttons refer back to
 * the dialog weakly, so a std::shared_ptr must own it before they are made.
 */
#include "sso/signin/HXMSignInDialogSimple.h"

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMImageWithName.h"
#include "sso/signin/HXMSignInDialogSimple_Legacy.h"
#include "sso/signin/HXMSignInDialogSimple_Modern.h"
#include "sso/signin/HXMSimpleTextField.h"
#include "sso/signin/HXMSystemGeneration.h"

namespace {

// The English text itself is the lookup key, so changing a literal at a call site also changes
// which translation is looked up.
std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

constexpr orvo::Color kNoticeGrey{0.2, 0.2, 0.2, 1};

}  // namespace

std::shared_ptr<HXMSignInDialogSimple> HXMSignInDialogSimple::dialog() {
    return dialogForModernSystem(HXMIsRunningOnModernMobileSystem());
}

// Taking the choice as a parameter lets a caller get either layout whatever the running system is;
// dialog() passes the system's own answer.
std::shared_ptr<HXMSignInDialogSimple> HXMSignInDialogSimple::dialogForModernSystem(bool modern) {
    if (modern) {
        return std::shared_ptr<HXMSignInDialogSimple>(new HXMSignInDialogSimple_Modern);
    }
    return std::shared_ptr<HXMSignInDialogSimple>(new HXMSignInDialogSimple_Legacy);
}

HXMSignInDialogSimple::~HXMSignInDialogSimple() {
    accountChanges_ = {};
    passwordChanges_ = {};
    undoObserver_ = {};
    redoObserver_ = {};
    // Works on the members directly: the accessors would build a missing button, and that calls
    // weakSelf(), which throws during destruction. Looping over pointers makes reset() empty the
    // members and not copies of them.
    for (auto* button : {&cancelButton_, &loginButton_}) {
        if (*button) {
            (*button)->removeTarget(this, "", orvo::kAllEvents);
            button->reset();
        }
    }
    licenseTextField_.reset();
    logo_.set(nullptr);
    backgroundColor_.set(std::nullopt);
    placeholder_.set(std::nullopt);
}

// An unspecified idiom counts as a phone, so such a device gets fields of 280 by 33 and not 348 by
// 43.
bool HXMSignInDialogSimple::isTablet() {
    auto idiom = orvo::Device::current().userInterfaceIdiom();
    return idiom != orvo::InterfaceIdiom::phone && idiom != orvo::InterfaceIdiom::unspecified;
}

std::shared_ptr<orvo::Image> HXMSignInDialogSimple::imageNamed(std::string_view name) {
    return HXMImageWithName(name);
}

// Builds the label on first use and keeps it. The label is also the only store for the notice text
// and colour, so even the getters create it, and values set before the view exists are kept.
const std::shared_ptr<orvo::Label>& HXMSignInDialogSimple::licenseTextField() {
    if (!licenseTextField_) {
        auto window = orvo::Application::shared().keyWindow();
        // Without a key window the main screen gives the size. The frame is computed once: an area
        // 320 wide gives a label at x 10 that is 300 wide, leaving 10 on each side.
        orvo::Size area = window ? window->bounds().size : orvo::Screen::main().bounds().size;
        licenseTextField_ =
            std::make_shared<orvo::Label>(orvo::Rect::make(10, 0, area.width - 20, area.height));
        licenseTextField_->setTextColor(kNoticeGrey);
        licenseTextField_->setFont(orvo::Font::systemFont(14));
    }
    return licenseTextField_;
}

std::string HXMSignInDialogSimple::licenseText() {
    return orvo::toUtf8(licenseTextField()->text());
}

void HXMSignInDialogSimple::setLicenseText(std::string_view text) {
    licenseTextField()->setText(orvo::toUtf16(text));
}

orvo::Color HXMSignInDialogSimple::licenseTextColor() {
    return licenseTextField()->textColor();
}

void HXMSignInDialogSimple::setLicenseTextColor(orvo::Color color) {
    licenseTextField()->setTextColor(color);
}

// Before the layout has made its fields there is no text to read, so the result is empty;
// passwordString() treats a missing field the same way.
std::u16string HXMSignInDialogSimple::userNameString() {
    return accountNameField() ? std::u16string(accountNameField()->text()) : u"";
}

orvo::WipedText HXMSignInDialogSimple::passwordString() {
    return passwordField() ? orvo::WipedText(passwordField()->text()) : orvo::WipedText();
}

// loginButton() builds the button if needed, so this may run before the layout has placed it.
void HXMSignInDialogSimple::checkFields() {
    checkTextFields();
    loginButton()->setEnabled(shouldSignIn());
}

// Puts the cursor where input is still missing: an empty account field gets it, while a name
// already filled in from the request sends it to the password. The button is refreshed even when
// the fields do not exist yet.
void HXMSignInDialogSimple::focus() {
    if (accountNameField() && passwordField()) {
        auto& target = accountNameField()->text().empty() ? accountNameField() : passwordField();
        (void)target->becomeFirstResponder();
    }
    checkFields();
}

void HXMSignInDialogSimple::onSignIn() {
    if (shouldSignIn()) {
        HXMSignInDialog::onSignIn();
    }
}

void HXMSignInDialogSimple::disableControls(bool disable) {
    controlsWillChangeState(disable);
    // The casts give buttons and fields one common type for the list. The button accessors create
    // what is missing, but a field can still be null before the view is built, hence the check in
    // the loop.
    for (const auto& control : {std::static_pointer_cast<orvo::Control>(loginButton()),
                                std::static_pointer_cast<orvo::Control>(cancelButton()),
                                std::static_pointer_cast<orvo::Control>(accountNameField()),
                                std::static_pointer_cast<orvo::Control>(passwordField())}) {
        if (control) {
            // Focus is given up before the control is disabled, while it can still respond.
            if (disable) {
                (void)control->resignFirstResponder();
            }
            control->setEnabled(!disable);
        }
    }
    // The loop has just enabled the sign-in button whatever the fields hold. focus() ends in
    // checkFields(), which disables it again if signing in is not possible, and this happens
    // before the final state message.
    if (!disable) {
        focus();
    }
    controlsDidChangeState(disable);
}

void HXMSignInDialogSimple::viewWillAppear(bool animated) {
    HXMSignInDialog::viewWillAppear(animated);
    focus();
}

unsigned HXMSignInDialogSimple::supportedInterfaceOrientations() const {
    // Bits 1 and 2 give the mask 2 | 4 = 6. Only phones are held to it; tablets use the base
    // controller's orientations.
    constexpr unsigned kPortraits = 1u << 1 | 1u << 2;  // portrait and upside down
    return isTablet() ? orvo::ViewController::supportedInterfaceOrientations() : kPortraits;
}

// The model receives the account field along with the field being edited, so it can tell the
// account name from the password. The change and clear methods below do the same.
bool HXMSignInDialogSimple::textFieldShouldBeginEditing(orvo::TextField& field) {
    editingModel().beginEditing(accountNameField().get(), field);
    return true;
}

bool HXMSignInDialogSimple::textFieldShouldChangeCharacters(orvo::TextField& field,
                                                            orvo::TextRange range,
                                                            std::u16string_view replacement) {
    (void)editingModel().shouldChange(accountNameField().get(), field, range, replacement,
                                      std::nullopt);
    // The model's answer is discarded and the edit always goes ahead, in keeping with the absence
    // of a length limit in this dialog.
    return true;
}

bool HXMSignInDialogSimple::textFieldShouldClear(orvo::TextField& field) {
    editingModel().cleared(accountNameField().get(), field);
    return true;
}

// Return in the account field only moves on to the password. In the password field it follows the
// sign-in button's enabled state, so Return does nothing while that button is disabled.
bool HXMSignInDialogSimple::textFieldShouldReturn(orvo::TextField& field) {
    if (&field == accountNameField().get()) {
        (void)field.resignFirstResponder();
        (void)passwordField()->becomeFirstResponder();
    } else if (loginButton()->isEnabled()) {
        // Signing in may make the last outside owner release the dialog; this reference keeps it
        // alive until the method returns.
        auto keep = shared_from_this();
        (void)field.resignFirstResponder();
        onSignIn();
    }
    return true;
}

void HXMSignInDialogSimple::loadView() {
    setView(std::make_shared<orvo::View>(orvo::Screen::main().applicationFrame()));
}

// Both fields must exist before this call, since the account field is used without a null check.
void HXMSignInDialogSimple::finishBuilding() {
    auto request = this->request();
    std::u16string name = orvo::toUtf16(request ? request->userName().value_or("") : "");
    // Model and field are set together so that the editing state starts out equal to the text on
    // screen.
    editingModel().accountNameText = name;
    accountNameField()->setText(name);
    // The tokens live as long as the dialog, so a strong reference in the handlers could keep it
    // from ever being destroyed.
    auto weak = weakSelf();
    auto on = [weak](void (HXMSignInDialogSimple::*handler)()) {
        return [weak, handler](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                (self.get()->*handler)();
            }
        };
    };
    auto& center = *orvo::NotificationCenter::defaultCenter();
    passwordChanges_ =
        center.addObserver(orvo::TextField::kTextDidChangeNotification, passwordField(), nullptr,
                           on(&HXMSignInDialogSimple::checkFields));
    accountChanges_ =
        center.addObserver(orvo::TextField::kTextDidChangeNotification, accountNameField(), nullptr,
                           on(&HXMSignInDialogSimple::checkFields));
    // The text observers above each name a field, but undo and redo pass nullptr there and so are
    // not tied to either field.
    undoObserver_ = center.addObserver(orvo::UndoManager::kDidUndoNotification, nullptr, nullptr,
                                       on(&HXMSignInDialogSimple::undoManagerDidUndo));
    redoObserver_ = center.addObserver(orvo::UndoManager::kDidRedoNotification, nullptr, nullptr,
                                       on(&HXMSignInDialogSimple::undoManagerDidRedo));
}

std::shared_ptr<orvo::TextField> HXMSignInDialogSimple::makeField(orvo::Rect frame, bool password) {
    bool tablet = isTablet();
    auto field = std::make_shared<HXMSimpleTextField>(
        frame, tablet, imageNamed(HXMSimpleTextField::backgroundImageName(tablet)));
    field->setTextAlignment(orvo::TextAlignment::left);
    field->setTextColor(orvo::kBlackColor);
    field->setContentVerticalAlignment(orvo::ContentVerticalAlignment::center);
    field->setClearButtonMode(orvo::ClearButtonMode::whileEditing);
    field->setFont(orvo::Font::systemFont(tablet ? 22 : 18));
    // setDelegate() is given a shared pointer, hence the lock(). It comes from weakSelf(), so a
    // field cannot be made in a constructor.
    field->setDelegate(weakSelf().lock());
    if (password) {
        field->setPlaceholder(localized("Password"));
        field->setSecureTextEntry(true);
        field->setReturnKeyType(orvo::kReturnKeyGo);
        // The Return key stays usable with an empty password; textFieldShouldReturn() decides
        // whether it has any effect.
        field->setEnablesReturnKeyAutomatically(false);
    } else {
        // A placeholder from the host is shown as given, without translation, and even an empty
        // string replaces the default. It is read only here, so setting it after the field is made
        // does not change that field.
        auto placeholder = accountNameFieldPlaceholder();
        field->setPlaceholder(placeholder ? orvo::toUtf16(*placeholder) : localized("Tolvane ID"));
        field->setReturnKeyType(orvo::kReturnKeyNext);
        // Automatic capitals or corrections would alter an account name as it is typed.
        field->setAutocapitalizationType(orvo::Autocapitalization::none);
        field->setAutocorrectionType(orvo::Autocorrection::no);
        field->setKeyboardType(orvo::KeyboardType::email);
    }
    return field;
}

// The first call wires the button through weakSelf() and therefore needs a dialog already owned by
// a std::shared_ptr; later calls return the same button.
const std::shared_ptr<orvo::Button>& HXMSignInDialogSimple::loginButton() {
    if (!loginButton_) {
        loginButton_ = makeButton(true);
    }
    return loginButton_;
}

const std::shared_ptr<orvo::Button>& HXMSignInDialogSimple::cancelButton() {
    if (!cancelButton_) {
        cancelButton_ = makeButton(false);
    }
    return cancelButton_;
}

std::shared_ptr<orvo::Button> HXMSignInDialogSimple::makeButton(bool signIn) {
    bool tablet = isTablet();
    auto button = std::make_shared<orvo::Button>(orvo::Rect{{0, 0}, buttonSize()});
    button->setTitle(localized(signIn ? "Sign In" : "Cancel"));
    // The name combines role and device: sign-in on a tablet gives "blueButton_Tessily.png",
    // cancel on a phone "greyButton.png".
    std::string image =
        std::string(signIn ? "blueButton" : "greyButton") + (tablet ? "_Tessily.png" : ".png");
    if (auto background = imageNamed(image)) {
        button->setBackgroundImage(background->stretchable(tablet ? 8 : 6, 0));
    }
    button->setTitleColor(orvo::Color{1, 1, 1, 1});
    button->setTitleFont(orvo::Font::systemFont(tablet ? 15 : 13));
    button->setTitleShadow(orvo::kBlackColor, {0, -1});
    auto weak = weakSelf();
    // The handler locks the dialog for the whole action, so it cannot be destroyed halfway
    // through, and a tap after its destruction does nothing.
    auto call = [weak](void (HXMSignInDialogSimple::*action)()) {
        return [weak, action](orvo::Control&) {
            if (auto self = weak.lock()) {
                (self.get()->*action)();
            }
        };
    };
    if (signIn) {
        button->addTarget(this, "onSignIn:", orvo::kTouchUpInside,
                          call(&HXMSignInDialogSimple::onSignIn));
        button->addTarget(this, "onSignInTouchDown:", orvo::kTouchDown,
                          call(&HXMSignInDialogSimple::onSignInTouchDown));
        button->addTarget(this, "onSignInTouchUpOutside:", orvo::kTouchUpOutside,
                          call(&HXMSignInDialogSimple::onSignInTouchUpOutside));
    } else {
        button->addTarget(this, "onSignInCancel:", orvo::kTouchUpInside,
                          call(&HXMSignInDialogSimple::onSignInCancel));
    }
    return button;
}

// The cast restores the type that the base class's shared_from_this() does not carry. Without an
// owning std::shared_ptr the call throws std::bad_weak_ptr.
std::weak_ptr<HXMSignInDialogSimple> HXMSignInDialogSimple::weakSelf() {
    return std::static_pointer_cast<HXMSignInDialogSimple>(shared_from_this());
}
