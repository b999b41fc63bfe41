/*
 * Loads the legal text into a read-only view and lets the outcome of that load decide whether the
 * terms can be accepted. The flag termsShown_ carries that outcome from loading to both the accept
 * button and the accept action. Accepting stores the version, then has the presenting screen
 * dismiss this one and run its appearance callbacks.
 */
#include "app/MQVKLegalViewController.h"

#include "app/QVKPresentedScreen.h"
#include "app/QVKTexts.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/RtfDocument.h"
#include "platform/ui/Utf16.h"

namespace {

// The closure holds the screen weakly, since the screen keeps its buttons and a strong reference
// would form a cycle. The screen must already be owned by a shared_ptr, or the weak pointer is
// empty and taps do nothing. The downcast is sound because the pointer was taken from a Screen.
template <class Screen>
std::shared_ptr<orvo::BarButtonItem> button(Screen& screen, const char* titleKey,
                                            const char* action, void (Screen::*method)()) {
    auto item = std::make_shared<orvo::BarButtonItem>(orvo::toUtf16(QVKTexts::localized(titleKey)));
    std::weak_ptr<orvo::ViewController> weak = screen.weak_from_this();
    item->setTargetAction(&screen, action, [weak, method](orvo::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<Screen>(weak.lock())) {
            ((*self).*method)();
        }
    });
    return item;
}

}  // namespace

void MQVKLegalViewController::viewDidLoad() {
    orvo::ViewController::viewDidLoad();
    textView_ = std::make_shared<orvo::TextView>(view()->bounds());
    textView_->setEditable(false);
    view()->addSubview(textView_);
    declineButton_ = button(*this, "DECLINE", "decline:", &MQVKLegalViewController::decline);
    acceptButton_ = button(*this, "ACCEPT", "accept:", &MQVKLegalViewController::accept);
    navigationItem().setLeftBarButtonItem(declineButton_);
    navigationItem().setRightBarButtonItem(acceptButton_);
    // Has to come last: it writes to the text view and to the accept button made above.
    loadTerms();
}

void MQVKLegalViewController::loadTerms() {
    const auto document = MQVKConstants::currentOrvoLegalDoc();
    // A missing document becomes an error result of the same type, so one branch below covers both
    // it and an unreadable file.
    auto text = document
                    ? orvo::RtfDocument::textOfFile(document->path())
                    : orvo::Result<std::u16string>(orvo::Error{
                          orvo::kRtfErrorDomain,
                          orvo::RtfDocument::kUnreadable,
                          {{orvo::kLocalizedDescriptionKey, "the legal document is missing"}}});
    if (!text) {
        QVK_LOG_ERROR("The legal terms could not be read: %@", text.error());
    }
    termsShown_ = text.ok();
    textView_->setText(text.ok() ? *text : std::u16string());
    acceptButton_->setEnabled(termsShown_);
}

void MQVKLegalViewController::decline() {
    auto alert =
        std::make_shared<orvo::AlertController>("", QVKTexts::localized("AGREEMENT_REQUIREMENT"));
    (void)alert->addAction({QVKTexts::localized("OK"), orvo::AlertAction::Style::cancel, nullptr});
    if (auto shown = present(alert, true); !shown) {
        QVK_LOG_ERROR("The requirement alert was not shown: %@", shown.error());
    }
}

void MQVKLegalViewController::accept() {
    // Checked here as well as on the button, because this method is public and can be called
    // without a tap.
    if (!termsShown_) {
        return;  // terms the participant could not read are not accepted
    }
    // A failed write is logged and does not keep the terms open.
    if (orvo::Status stored = orvo::UserDefaults::standard()->set(
            "AgreedLegalVersion", MQVKConstants::currentOrvoLegalVersion());
        !stored.ok()) {
        QVK_LOG_ERROR("Could not store AgreedLegalVersion: %@", stored.error());
    }
    // Fetched before the dismissal and captured strongly, so it is still alive when the completion
    // runs its appearance callbacks in their usual order.
    auto presenter = QVKPresentedScreen::presenterOf(*this);
    if (!presenter) {
        return;
    }
    (void)presenter->dismiss(true, [presenter] {
        presenter->viewWillAppear(true);
        presenter->viewDidAppear(true);
    });
}
