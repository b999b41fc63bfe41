// QVKSubmissionAgreementViewController: the privacy notice before a submission, with agree,
// always agree and disagree. Each records in the user default "QVKSuppressPrivacyNotice" whether
// the notice is skipped from now on (only always-agree sets it) and returns to the bug-form
// editor by the unwind transition "didAcceptPrivacyNotice" or "didDeclinePrivacyNotice". On a
// tablet the notice does not scroll and asks for a content size that fits its text. Made from the
// app's layout (the transitions are the layout's). Main queue.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class QVKSubmissionAgreementViewController : public orvo::ViewController {
public:
    const std::shared_ptr<orvo::TextView>& legalTextView() const { return legalTextView_; }
    // The layout's three buttons: agree, always agree, disagree.
    const std::shared_ptr<orvo::Button>& agreeButton() const { return agreeButton_; }
    const std::shared_ptr<orvo::Button>& alwaysAgreeButton() const { return alwaysAgreeButton_; }
    const std::shared_ptr<orvo::Button>& disagreeButton() const { return disagreeButton_; }
    orvo::Size preferredContentSize() const { return preferredContentSize_; }

    void didPressAgreeButton();
    void didPressAlwaysAgreeButton();
    void didPressDisagreeButton();

protected:
    void viewDidLoad() override;

private:
    void record(bool suppress, const char* transition);
    std::shared_ptr<orvo::Button> addButton(const char* titleKey, double y,
                                            void (QVKSubmissionAgreementViewController::*action)());

    std::shared_ptr<orvo::TextView> legalTextView_;
    std::shared_ptr<orvo::Button> agreeButton_;
    std::shared_ptr<orvo::Button> alwaysAgreeButton_;
    std::shared_ptr<orvo::Button> disagreeButton_;
    orvo::Size preferredContentSize_;
};
