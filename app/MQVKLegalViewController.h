// MQVKLegalViewController: the legal terms shown over the login flow at start-up when the
// accepted version is older than the current one. The text is the app's RTF legal document;
// declining only shows the requirement alert, accepting records the current version
// (MQVKConstants::currentOrvoLegalVersion) in "AgreedLegalVersion" and closes the terms, after
// which the screen below appears again and the login flow goes on. Terms that could not be read
// cannot be accepted: the text stays empty, the accept button is disabled and nothing is
// recorded. Main queue.
#pragma once

#include <memory>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class MQVKLegalViewController : public orvo::ViewController {
public:
    const std::shared_ptr<orvo::TextView>& textView() const { return textView_; }
    const std::shared_ptr<orvo::BarButtonItem>& acceptButton() const { return acceptButton_; }
    const std::shared_ptr<orvo::BarButtonItem>& declineButton() const { return declineButton_; }

    void decline();
    void accept();

protected:
    void viewDidLoad() override;

private:
    void loadTerms();

    std::shared_ptr<orvo::TextView> textView_;
    std::shared_ptr<orvo::BarButtonItem> acceptButton_;
    std::shared_ptr<orvo::BarButtonItem> declineButton_;
    bool termsShown_ = false;
};
