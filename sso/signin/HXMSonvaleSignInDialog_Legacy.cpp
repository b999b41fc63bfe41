/*
 * Places the dialog's own account and password fields over blank lines in the alert's title.
 * makeAlert measures the title, the frame methods derive the fields' positions from it, and
 * willPresentAlertView inserts the fields and centres the alert. Rotation repeats the fitting, and
 * the button and dismissal handlers decide whether the alert is kept.
 */
#include "sso/signin/HXMSonvaleSignInDialog_Legacy.h"

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf16.h"
#include "sso/signin/HXMBaseLocale.h"

namespace {

constexpr double kTitleLineWidth = 190;

std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

orvo::Size titleSize(std::u16string_view text) {
    return orvo::TextMeasurer::sizeOf(text, orvo::Font::systemFont(orvo::Font::kSystemFontSize));
}

bool isPhoneInLandscape(bool phone) {
    return phone && !HXMSonvaleSignInDialog::isPortraitMode();
}

}  // namespace

orvo::Rect HXMSonvaleSignInDialog_Legacy::userNameFrame() {
    // On a portrait phone with a title 200 points wide this gives 48 + 20 = 68, and the password
    // field follows directly at 98. Tablets use the portrait offsets in either orientation.
    double y = isPhoneInLandscape(isPhone()) ? 34 : 48;
    return orvo::Rect::make(12, y + 20 * extraTitleLines(), 260, 30);
}

orvo::Rect HXMSonvaleSignInDialog_Legacy::passwordFrame() {
    double y = isPhoneInLandscape(isPhone()) ? 64 : 78;
    return orvo::Rect::make(12, y + 20 * extraTitleLines(), 260, 30);
}

std::shared_ptr<HXMAlertView> HXMSonvaleSignInDialog_Legacy::makeAlert() {
    std::u16string title = dialogTitle();
    titleStringSize_ = titleSize(title);
    previousOrientation_ = orvo::Application::shared().statusBarOrientation();
    // Keeps the title as it was before the landscape cut, so that changeTitleStringIfNeeded can
    // restore it in portrait.
    titleField_ = title + u"\n\n\n\n";
    bool landscapePhone = isPhoneInLandscape(isPhone());
    if (landscapePhone && titleStringSize_.width > kTitleLineWidth && title.size() >= 21) {
        title = std::u16string(orvo::prefixOfUnits(title, 19)) + u"\u2026";
        titleStringSize_ = titleSize(title);
    }
    title += landscapePhone ? u"\n\n\n" : u"\n\n\n\n";
    return HXMAlertView::make(title, u"", weakSelf().lock(), localized("Cancel"),
                              localized("Sign In"));
}

void HXMSonvaleSignInDialog_Legacy::willPresentAlertView(orvo::AlertView& alert) {
    if (!isOwnAlert(alert)) {
        return;
    }
    HXMSonvaleSignInDialog::willPresentAlertView(alert);
    bool changed = changeTitleStringIfNeeded();
    auto own = signInDialog();
    own->setHxmAlertViewDelegate(weakSelf().lock());
    for (auto [field, frame] : {std::pair{passwordField(), passwordFrame()},
                                std::pair{accountNameField(), userNameFrame()}}) {
        // An alert shown again still holds its fields; skipping them keeps the 4 points below from
        // being added twice.
        if (!field || field->superview() == own.get()) {
            continue;
        }
        // If the title changed, placeFields has already set the frames, perhaps with its extra 10
        // points, and those must be kept.
        orvo::Rect placed = changed ? field->frame() : frame;
        if (isPhoneInLandscape(isPhone())) {
            placed.origin.y += 4;
        }
        field->setFrame(placed);
        own->addSubview(field);
    }
    bool tablet = !isPhone();
    double y = tablet ? (isPortraitMode() ? 380 : 208) : (isPortraitMode() ? 140 : 82);
    // An odd height would put the edges on half points: 181 centred at 140 starts at 49.5, at
    // 140.5 it starts at 50.
    if (static_cast<long long>(std::round(own->frame().size.height)) % 2 == 1) {
        y += 0.5;
    }
    own->setCenter({own->center().x, y});
    auto target = accountNameField()->text().empty() ? accountNameField() : passwordField();
    (void)target->becomeFirstResponder();
}

void HXMSonvaleSignInDialog_Legacy::handleRotation() {
    // Comes first because the height below depends on the title width measured here.
    if (!changeTitleStringIfNeeded()) {
        placeFields(0);
    }
    auto alert = signInDialog();
    double height = isPortraitMode() ? (extraTitleLines() > 0 ? 218 : 181) : 158;
    orvo::Rect frame = alert->frame();
    // Buttons move with the bottom edge: from 218 to 158 they rise by 60. At an unchanged height
    // they stay put.
    double moved = height - frame.size.height;
    for (const auto& subview : alert->subviews()) {
        if (dynamic_cast<orvo::Button*>(subview.get())) {
            orvo::Rect button = subview->frame();
            button.origin.y += moved;
            subview->setFrame(button);
        }
    }
    orvo::Point center = alert->center();
    frame.size.height = height;
    alert->setFrame(frame);
    alert->setCenter(center);  // a change of bounds keeps the centre
}

void HXMSonvaleSignInDialog_Legacy::handleTextFieldShouldReturnOnNonPasswordField() {
    (void)passwordField()->becomeFirstResponder();
}

void HXMSonvaleSignInDialog_Legacy::alertViewClickedButton(orvo::AlertView& alert,
                                                           std::int64_t buttonIndex) {
    if (!isOwnAlert(alert)) {
        return;
    }
    auto keep = shared_from_this();
    // Cleared first so that the closing alert no longer reports its visibility here;
    // willPresentAlertView sets it again.
    signInDialog()->setHxmAlertViewDelegate(nullptr);
    (void)passwordField()->resignFirstResponder();
    if (buttonIndex == 1 && shouldSignIn()) {
        onSignIn();
        signInDialog()->dismiss(0, false);
    } else if (buttonIndex == 0) {
        controlsWillChangeState(true);
        controlsDidChangeState(true);
        onSignInCancel();
    }
}

void HXMSonvaleSignInDialog_Legacy::alertViewDidDismiss(orvo::AlertView& alert,
                                                        std::int64_t buttonIndex) {
    if (!isOwnAlert(alert)) {
        return;
    }
    // Must precede dropView: with the view gone isOwnAlert is false, and the base would return
    // without ending its observers.
    HXMSonvaleSignInDialog::alertViewDidDismiss(alert, buttonIndex);
    if (buttonIndex == 1) {
        dropView();
    }
}
