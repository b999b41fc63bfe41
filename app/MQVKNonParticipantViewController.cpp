/*
 * Adds two buttons below the notice text of the base screen, one opening the portal outside the
 * app and one ending the session.
 */
#include "app/MQVKNonParticipantViewController.h"

#include "app/QVKAppSession.h"
#include "app/QVKTexts.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/ui/Application.h"

void MQVKNonParticipantViewController::viewDidLoad() {
    QVKSimpleTextNoticeController::viewDidLoad();
    // Both buttons keep a margin of 20 on each side: a view 320 wide gives them 280. The first
    // ends at 320 + 44 = 364, which leaves 16 before the second at 380.
    const double width = view()->bounds().size.width;
    auto website = std::make_shared<orvo::Button>(orvo::Rect{{20, 320}, {width - 40, 44}});
    website->setTitle(QVKTexts::utf16(QVKTexts::localized("NON_PARTICIPANT_WEBSITE_BUTTON")));
    website->addTarget(this, "didTapMarlowenWebsite:", orvo::kTouchUpInside,
                       [this](orvo::Control&) { didTapMarlowenWebsite(); });
    view()->addSubview(website);
    auto signOut = std::make_shared<orvo::Button>(orvo::Rect{{20, 380}, {width - 40, 44}});
    signOut->setTitle(QVKTexts::utf16(QVKTexts::localized("SIGN_OUT_BUTTON")));
    signOut->addTarget(this, "didTapSignOut:", orvo::kTouchUpInside,
                       [this](orvo::Control&) { didTapSignOut(); });
    view()->addSubview(signOut);
    // Held weakly, since the view owns the button; signOutButton() gives null once it is gone.
    signOutButton_ = signOut;
}

void MQVKNonParticipantViewController::didTapMarlowenWebsite() {
    // Without a configured address the tap does nothing.
    if (const auto portal = QVKSharedConstants::fenlowURL()) {
        orvo::Application::shared().openURL(portal->absoluteString());
    }
}

void MQVKNonParticipantViewController::didTapSignOut() {
    QVKAppSession::loginManager()->logOut();
    // The logout has already been requested by now, so it does not depend on a presenter being
    // there.
    if (auto presenter = presentingViewController()) {
        (void)presenter->dismiss(true);
    }
}
