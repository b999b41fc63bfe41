#include "app/QVKSubmissionAgreementViewController.h"

#include <limits>

#include "app/QVKTexts.h"
#include "model/QVKLog.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Utf16.h"

void QVKSubmissionAgreementViewController::viewDidLoad() {
    orvo::ViewController::viewDidLoad();
    legalTextView_ = std::make_shared<orvo::TextView>(view()->bounds());
    legalTextView_->setEditable(false);
    legalTextView_->setText(orvo::toUtf16(QVKTexts::localized("SUBMISSION_PII_NOTICE_TEXT")));
    view()->addSubview(legalTextView_);
    if (orvo::Device::current().userInterfaceIdiom() == orvo::InterfaceIdiom::pad) {
        legalTextView_->setScrollEnabled(false);
        const double width = 0.8 * legalTextView_->frame().size.width;
        const double height =
            legalTextView_->sizeThatFits({width, std::numeric_limits<double>::infinity()}).height;
        preferredContentSize_ = {width, height + 12};
    }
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
    if (auto error = orvo::UserDefaults::standard()->set("QVKSuppressPrivacyNotice", suppress)) {
        QVK_LOG_ERROR("Could not store QVKSuppressPrivacyNotice: %@", *error);
    }
    if (auto done = orvo::Storyboard::performSegue(shared_from_this(), transition); !done) {
        QVK_LOG_ERROR("The privacy notice could not return: %@", done.error());
    }
}
