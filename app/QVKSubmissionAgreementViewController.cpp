/*
 * Builds the notice's text and three buttons in code, and turns each press into one call of
 * record(). record() stores the choice first and then performs the unwind transition, so the
 * editor comes back with the default already written. The buttons reach the controller through
 * weak handlers.
 */
#include "app/QVKSubmissionAgreementViewController.h"

#include <algorithm>
#include <limits>

#include "app/QVKTexts.h"
#include "model/support/QVKLog.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Utf16.h"

void QVKSubmissionAgreementViewController::viewDidLoad() {
    orvo::ViewController::viewDidLoad();
    const orvo::Rect bounds = view()->bounds();
    // The lowest 150 points are kept for three buttons 50 points apart. A view 600 high gives text
    // down to 450 and buttons at 450, 500 and 550, the last ending at 594. The max() keeps the
    // height from going negative in a view lower than 150.
    legalTextView_ = std::make_shared<orvo::TextView>(
        orvo::Rect::make(0, 0, bounds.size.width, std::max(0.0, bounds.size.height - 150)));
    legalTextView_->setEditable(false);
    legalTextView_->setText(orvo::toUtf16(QVKTexts::localized("SUBMISSION_PII_NOTICE_TEXT")));
    view()->addSubview(legalTextView_);
    const double buttons = legalTextView_->frame().maxY();
    agreeButton_ =
        addButton("AGREE", buttons, &QVKSubmissionAgreementViewController::didPressAgreeButton);
    alwaysAgreeButton_ =
        addButton("ALWAYS_AGREE", buttons + 50,
                  &QVKSubmissionAgreementViewController::didPressAlwaysAgreeButton);
    disagreeButton_ = addButton("DISAGREE", buttons + 100,
                                &QVKSubmissionAgreementViewController::didPressDisagreeButton);
    if (orvo::Device::current().userInterfaceIdiom() == orvo::InterfaceIdiom::pad) {
        legalTextView_->setScrollEnabled(false);
        const double width = 0.8 * legalTextView_->frame().size.width;
        // The unbounded height lets the text report all it needs at that width: a text view 500
        // wide is measured at 400, and 12 points are added below.
        const double height =
            legalTextView_->sizeThatFits({width, std::numeric_limits<double>::infinity()}).height;
        preferredContentSize_ = {width, height + 12};
    }
}

std::shared_ptr<orvo::Button> QVKSubmissionAgreementViewController::addButton(
    const char* titleKey, double y, void (QVKSubmissionAgreementViewController::*action)()) {
    auto button = std::make_shared<orvo::Button>(
        orvo::Rect::make(15, y, view()->bounds().size.width - 30, 44));
    button->setTitle(orvo::toUtf16(QVKTexts::localized(titleKey)));
    // The controller owns the button and the button its handler, so a strong pointer here would
    // close a cycle and keep the screen alive.
    std::weak_ptr<orvo::ViewController> weak = weak_from_this();
    button->addTarget(this, titleKey, orvo::kTouchUpInside, [weak, action](orvo::Control&) {
        if (auto self =
                std::static_pointer_cast<QVKSubmissionAgreementViewController>(weak.lock())) {
            ((*self).*action)();
        }
    });
    view()->addSubview(button);
    return button;
}

void QVKSubmissionAgreementViewController::didPressAgreeButton() {
    record(false, "didAcceptPrivacyNotice");
}

void QVKSubmissionAgreementViewController::didPressAlwaysAgreeButton() {
    record(true, "didAcceptPrivacyNotice");
}

void QVKSubmissionAgreementViewController::didPressDisagreeButton() {
    record(false, "didDeclinePrivacyNotice");
}

void QVKSubmissionAgreementViewController::record(bool suppress, const char* transition) {
    // Both agree and disagree write false, which also clears an earlier true. A failed write is
    // only logged: the participant still leaves the notice.
    if (orvo::Status stored =
            orvo::UserDefaults::standard()->set("QVKSuppressPrivacyNotice", suppress);
        !stored.ok()) {
        QVK_LOG_ERROR("Could not store QVKSuppressPrivacyNotice: %@", stored.error());
    }
    if (auto done = orvo::Storyboard::performSegue(shared_from_this(), transition); !done) {
        QVK_LOG_ERROR("The privacy notice could not return: %@", done.error());
    }
}
