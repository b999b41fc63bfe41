/*
 * Runs the sign-in alert from its creation to its dismissal and feeds what the user types into the
 * editing model. The view is built on demand: signInDialog() leads to loadView, which resets the
 * stored texts and takes the variant's alert, so code that only wants to close an alert asks
 * isViewLoaded first. Presentation starts the editing observers and dismissal ends them. The
 * layout helpers at the end depend on titleStringSize_: it gives extraTitleLines, which the legacy
 * frames add to their height, so a title must be measured before the fields are placed.
 */
#include "sso/signin/HXMSonvaleSignInDialog.h"

#include <cmath>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/signin/HXMSonvaleSignInDialog_Legacy.h"
#include "sso/signin/HXMSonvaleSignInDialog_Modern.h"
#include "sso/signin/HXMSystemGeneration.h"

namespace {

std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

}  // namespace

std::shared_ptr<HXMSonvaleSignInDialog> HXMSonvaleSignInDialog::dialog() {
    return dialogForModernSystem(HXMIsRunningOnModernMobileSystem());
}

std::shared_ptr<HXMSonvaleSignInDialog> HXMSonvaleSignInDialog::dialogForModernSystem(bool modern) {
    if (modern) {
        return std::shared_ptr<HXMSonvaleSignInDialog>(new HXMSonvaleSignInDialog_Modern);
    }
    return std::shared_ptr<HXMSonvaleSignInDialog>(new HXMSonvaleSignInDialog_Legacy);
}

// Both delegates are cleared before the dismissal so that the alert can't call back into a dialog
// being destroyed. Without the isViewLoaded test, view() would build an alert here, when makeAlert
// is already pure virtual because the variant's part is gone.
HXMSonvaleSignInDialog::~HXMSonvaleSignInDialog() {
    stopObserving();
    rotationObserver_ = {};
    titleField_.clear();
    if (isViewLoaded()) {
        auto alert = std::static_pointer_cast<HXMAlertView>(view());
        alert->setDelegate(nullptr);
        alert->setHxmAlertViewDelegate(nullptr);
        alert->dismiss(alert->cancelButtonIndex(), false);
    }
}

bool HXMSonvaleSignInDialog::isPortraitMode() {
    auto orientation = orvo::Application::shared().statusBarOrientation();
    return orientation == orvo::Orientation::portrait ||
           orientation == orvo::Orientation::portraitUpsideDown;
}

std::shared_ptr<HXMAlertView> HXMSonvaleSignInDialog::signInDialog() {
    return std::static_pointer_cast<HXMAlertView>(view());
}

// A missing or empty prompt gives the standard title. A prompt of 70 units is kept whole; one of
// 71 is cut to 70, or to 69 if the cut would split a surrogate pair, and then gets the ellipsis on
// top.
std::u16string HXMSonvaleSignInDialog::dialogTitle() {
    auto request = this->request();
    auto prompt = request ? request->alertViewPrompt() : std::nullopt;
    if (!prompt || prompt->empty()) {
        return localized("Tolvane ID password");
    }
    std::u16string text = orvo::toUtf16(*prompt);
    if (text.size() <= kMaxPromptLength) {
        return text;
    }
    return std::u16string(orvo::prefixOfUnits(text, kMaxPromptLength)) + u"\u2026";
}

void HXMSonvaleSignInDialog::showWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& /*parent*/, bool /*animated*/) {
    if (!isShown_) {
        signInDialog()->show();
        isShown_ = true;
    }
}

void HXMSonvaleSignInDialog::hideWithParentViewController(
    const std::shared_ptr<orvo::ViewController>& /*parent*/, bool /*animated*/) {
    isShown_ = false;
}

// Disabling has nothing to do. After hideWithParentViewController isShown_ is false, so a late
// call to enable the controls doesn't bring the alert back.
void HXMSonvaleSignInDialog::disableControls(bool disable) {
    if (!disable && isShown_ && !signInDialog()->isVisible()) {
        signInDialog()->show();
    }
}

void HXMSonvaleSignInDialog::signInDialogShouldClosed() {
    // Without this test signInDialog() would build an alert merely to dismiss it.
    if (isViewLoaded()) {
        signInDialog()->dismiss(0, false);
    }
    HXMSignInDialog::signInDialogShouldClosed();
}

void HXMSonvaleSignInDialog::applicationDidEnterBackground() {
    auto request = this->request();
    if (request && request->automaticallyCancelWhenSwitchingToBackground()) {
        if (isViewLoaded()) {
            signInDialog()->dismiss(0, false);
        }
        onSignInCancel();
    }
}

// A fixed name is read from the request, not from the field; no request or no name gives an empty
// string.
std::u16string HXMSonvaleSignInDialog::userNameString() {
    if (!isUserNameEditable_) {
        auto request = this->request();
        return orvo::toUtf16(request ? request->userName().value_or("") : "");
    }
    return accountNameField() ? std::u16string(accountNameField()->text()) : u"";
}

orvo::WipedText HXMSonvaleSignInDialog::passwordString() {
    return passwordField() ? orvo::WipedText(passwordField()->text()) : orvo::WipedText();
}

std::int64_t HXMSonvaleSignInDialog::statusBarStyle() const {
    return orvo::Application::shared().statusBarStyle();
}

bool HXMSonvaleSignInDialog::textFieldShouldBeginEditing(orvo::TextField& field) {
    editingModel().beginEditing(accountNameField().get(), field);
    return true;
}

bool HXMSonvaleSignInDialog::textFieldShouldChangeCharacters(orvo::TextField& field,
                                                             orvo::TextRange range,
                                                             std::u16string_view replacement) {
    bool isAccount = &field == accountNameField().get();
    if (isAccount && !isUserNameEditable_) {
        return true;  // allowed, not recorded
    }
    return editingModel().shouldChange(accountNameField().get(), field, range, replacement,
                                       kMaxPasswordLength);
}

bool HXMSonvaleSignInDialog::textFieldShouldClear(orvo::TextField& field) {
    // Clearing the password is always recorded, clearing the account only while it is editable, to
    // match textFieldShouldChangeCharacters, which doesn't record edits of a fixed name either.
    if (&field != accountNameField().get() || isUserNameEditable_) {
        editingModel().cleared(accountNameField().get(), field);
    }
    return true;
}

bool HXMSonvaleSignInDialog::textFieldShouldReturn(orvo::TextField& field) {
    if (&field != passwordField().get()) {
        handleTextFieldShouldReturnOnNonPasswordField();
        return true;
    }
    if (!shouldSignIn()) {
        return shouldPasswordTextFieldReturnOnSignInDisallowed();
    }
    // onSignIn may lead the owner to release this dialog; the extra reference keeps it alive for
    // the lines below.
    auto keep = shared_from_this();
    onSignIn();
    // Asked again after onSignIn, which may have dropped the view.
    if (isViewLoaded()) {
        // Index 0 keeps the alert for another attempt: the legacy variant's alertViewDidDismiss
        // drops the view only for index 1.
        signInDialog()->dismiss(0, true);
    }
    (void)field.resignFirstResponder();
    return true;
}

void HXMSonvaleSignInDialog::willPresentAlertView(orvo::AlertView& alert) {
    if (!isOwnAlert(alert)) {
        return;
    }
    currentFirstResponder_ = kNoResponder;
    observeEditing();
}

// Ends what willPresentAlertView began. Only the record of the last edit is cleared;
// accountNameText and passwordText stay until loadView resets them.
void HXMSonvaleSignInDialog::alertViewDidDismiss(orvo::AlertView& alert, std::int64_t) {
    if (!isOwnAlert(alert)) {
        return;
    }
    stopObserving();
    auto& model = editingModel();
    model.undoRedoField = HXMSignInEditingModel::kNoField;
    model.textFieldValueAfterEditing.clear();
    model.textFieldValueBeforeEditing.clear();
    model.hasValueAfterEditing = false;
}

// The focused field is noted before it resigns, since afterwards isFirstResponder could no longer
// tell which one it was. hxmAlertViewWillBecomeVisible gives the focus back.
void HXMSonvaleSignInDialog::hxmAlertViewWillBecomeInvisible() {
    if (accountNameField() && accountNameField()->isFirstResponder()) {
        currentFirstResponder_ = kAccountResponder;
        (void)accountNameField()->resignFirstResponder();
    }
    if (passwordField() && passwordField()->isFirstResponder()) {
        currentFirstResponder_ = kPasswordResponder;
        (void)passwordField()->resignFirstResponder();
    }
}

void HXMSonvaleSignInDialog::hxmAlertViewWillBecomeVisible() {
    auto field = currentFirstResponder_ == kAccountResponder    ? accountNameField()
                 : currentFirstResponder_ == kPasswordResponder ? passwordField()
                                                                : nullptr;
    if (field && !field->isFirstResponder()) {
        (void)field->becomeFirstResponder();
    }
    // Forgotten once used, so that a later appearance doesn't move the focus to a stale field.
    currentFirstResponder_ = kNoResponder;
}

void HXMSonvaleSignInDialog::loadView() {
    // The reset has to come before setUpOwnFields, which stores the request's user name in
    // accountNameText; a later reset would erase it.
    resetStoredTexts();
    setView(makeAlert());
}

bool HXMSonvaleSignInDialog::isOwnAlert(const orvo::AlertView& alert) {
    // Testing isViewLoaded first keeps view() from building an alert just for the comparison.
    return isViewLoaded() && &alert == view().get();
}

void HXMSonvaleSignInDialog::resetStoredTexts() {
    auto& model = editingModel();
    model.accountNameText.clear();
    model.passwordText.clear();
    model.accountNameFieldCursorPosition = 0;
    model.passwordFieldCursorPosition = 0;
}

void HXMSonvaleSignInDialog::observeEditing() {
    // The handlers hold the dialog weakly, so the notification center doesn't keep it alive, and a
    // notification that comes after its end is ignored.
    auto weak = weakSelf();
    auto& center = *orvo::NotificationCenter::defaultCenter();
    auto on = [weak](void (HXMSonvaleSignInDialog::*handler)()) {
        return [weak, handler](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                (self.get()->*handler)();
            }
        };
    };
    undoObserver_ = center.addObserver(orvo::UndoManager::kDidUndoNotification, nullptr, nullptr,
                                       on(&HXMSonvaleSignInDialog::undoManagerDidUndo));
    redoObserver_ = center.addObserver(orvo::UndoManager::kDidRedoNotification, nullptr, nullptr,
                                       on(&HXMSonvaleSignInDialog::undoManagerDidRedo));
    // Only fields that exist at this moment are observed, so they must be set before the alert is
    // presented.
    if (accountNameField()) {
        accountChanges_ =
            center.addObserver(orvo::TextField::kTextDidChangeNotification, accountNameField(),
                               nullptr, on(&HXMSonvaleSignInDialog::checkTextFields));
    }
    if (passwordField()) {
        passwordChanges_ =
            center.addObserver(orvo::TextField::kTextDidChangeNotification, passwordField(),
                               nullptr, on(&HXMSonvaleSignInDialog::checkTextFields));
    }
}

// rotationObserver_ is left out on purpose: it is set once with the legacy fields, not at each
// presentation, so ending it here would lose rotation handling when the alert is shown again.
void HXMSonvaleSignInDialog::stopObserving() {
    undoObserver_ = {};
    redoObserver_ = {};
    accountChanges_ = {};
    passwordChanges_ = {};
}

// shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object, so this can't be
// called from a constructor or destructor.
std::weak_ptr<HXMSonvaleSignInDialog> HXMSonvaleSignInDialog::weakSelf() {
    return std::static_pointer_cast<HXMSonvaleSignInDialog>(shared_from_this());
}

// The legacy layout's operations of the base follow.

bool HXMSonvaleSignInDialog::isPhone() {
    auto idiom = orvo::Device::current().userInterfaceIdiom();
    return idiom == orvo::InterfaceIdiom::phone || idiom == orvo::InterfaceIdiom::unspecified;
}

// Counts the title lines beyond the first at 190 points a line: a width of 189 gives 0, 250 gives
// 1 and 400 gives 2. The legacy file has the same width as kTitleLineWidth; change both together.
double HXMSonvaleSignInDialog::extraTitleLines() const {
    return std::floor(titleStringSize_.width / 190);
}

// The frames come from the variant and, in the legacy layout, depend on titleStringSize_, so
// makeAlert must have measured the title before this runs.
void HXMSonvaleSignInDialog::setUpOwnFields() {
    auto self = weakSelf().lock();
    auto makeField = [&](orvo::Rect frame) {
        auto field = std::make_shared<orvo::TextField>(frame);
        field->setAutoresizingMask(orvo::kFlexibleWidth | orvo::kFlexibleBottomMargin);
        field->setBorderStyle(orvo::BorderStyle::bezel);
        field->setContentVerticalAlignment(orvo::ContentVerticalAlignment::center);
        field->setTextColor(orvo::kBlackColor);
        field->setBackgroundColor(orvo::Color{1, 1, 1, 1});
        field->setAutocapitalizationType(orvo::Autocapitalization::none);
        field->setAutocorrectionType(orvo::Autocorrection::no);
        field->setKeyboardAppearance(orvo::KeyboardAppearance::alert);
        field->setClearButtonMode(orvo::ClearButtonMode::whileEditing);
        field->setDelegate(self);
        return field;
    };
    auto account = makeField(userNameFrame());
    account->setReturnKeyType(orvo::kReturnKeyNext);
    account->setKeyboardType(orvo::KeyboardType::email);
    account->setOpaque(false);
    account->setPlaceholder(localized("Tolvane ID"));
    auto request = this->request();
    std::u16string name = orvo::toUtf16(request ? request->userName().value_or("") : "");
    editingModel().accountNameText = name;
    account->setText(name);
    // A name that is fixed and not empty is shown as a caption: no border, clear background, white
    // centred text and no touch input.
    if (!isUserNameEditable_ && !name.empty()) {
        account->setBorderStyle(orvo::BorderStyle::none);
        account->setBackgroundColor(orvo::kClearColor);
        account->setTextColor(orvo::Color{1, 1, 1, 1});
        account->setTextAlignment(orvo::TextAlignment::center);
        account->setUserInteractionEnabled(false);
        account->setClearButtonMode(orvo::ClearButtonMode::never);
        account->setAccessibilityNotEnabled(true);
    }
    auto password = makeField(passwordFrame());
    password->setReturnKeyType(orvo::kReturnKeyGo);
    password->setSecureTextEntry(true);
    password->setPlaceholder(localized("Password"));
    setAccountNameField(account);
    setPasswordField(password);
    if (isPhone()) {
        auto weak = weakSelf();
        rotationObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
            orvo::Device::kOrientationDidChangeNotification, nullptr, nullptr,
            [weak](const orvo::Notification&) {
                if (auto dialog = weak.lock()) {
                    dialog->didRotate();
                }
            });
    }
}

// Fits the title to the orientation of a phone. Returns true only if it set a new title, in which
// case it has also measured that title and placed the fields; on false the caller must place them
// itself.
bool HXMSonvaleSignInDialog::changeTitleStringIfNeeded() {
    if (!isPhone()) {
        return false;
    }
    auto alert = signInDialog();
    const orvo::Font font = orvo::Font::systemFont(orvo::Font::kSystemFontSize);
    std::u16string flat = titleField_;
    // Line breaks only pad the title, so they are removed before measuring and cutting.
    std::erase(flat, u'\n');
    if (isPortraitMode()) {
        if (alert->title() == titleField_) {
            return false;
        }
        alert->setTitle(titleField_);
        titleStringSize_ = orvo::TextMeasurer::sizeOf(flat, font);
        // A single extra line gets 10 points more: with a width of 250 the legacy account field
        // lies at 48 + 20 + 10 = 78. With two extra lines it lies at 48 + 40 = 88.
        placeFields(extraTitleLines() == 1 ? 10 : 0);
        return true;
    }
    // Cutting starts at 21 units, which become 19 and an ellipsis. The cut text's width is then
    // stored, so a repeated call in landscape changes nothing once that width is 190 or less.
    if (titleStringSize_.width > 190 && flat.size() >= 21) {
        std::u16string cut(orvo::prefixOfUnits(flat, 19));
        alert->setTitle(cut + u"\u2026\n\n\n\n\n\n");
        titleStringSize_ = orvo::TextMeasurer::sizeOf(cut, font);
        placeFields(0);
        return true;
    }
    return false;
}

// Starts from freshly computed frames, not the fields' present ones, so repeated calls don't add
// up extraY.
void HXMSonvaleSignInDialog::placeFields(double extraY) {
    for (auto [field, frame] : {std::pair{accountNameField(), userNameFrame()},
                                std::pair{passwordField(), passwordFrame()}}) {
        if (field) {
            frame.origin.y += extraY;
            field->setFrame(frame);
        }
    }
}

// The device can report a turn that leaves the status bar as it was; comparing with
// previousOrientation_ drops such reports.
void HXMSonvaleSignInDialog::didRotate() {
    auto orientation = orvo::Application::shared().statusBarOrientation();
    if (!isPhone() || orientation == previousOrientation_) {
        return;
    }
    previousOrientation_ = orientation;
    handleRotation();
}
