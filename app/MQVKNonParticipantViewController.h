// MQVKNonParticipantViewController: the notice for an account that is not a participant of the
// programme: a link to the portal's web site (opened outside the app) and a sign-out button.
// Threads: main queue.
#pragma once

#include <memory>

#include "app/QVKSimpleTextNoticeController.h"
#include "platform/ui/Button.h"

class MQVKNonParticipantViewController : public QVKSimpleTextNoticeController {
public:
    using QVKSimpleTextNoticeController::QVKSimpleTextNoticeController;

    std::shared_ptr<orvo::Button> signOutButton() const { return signOutButton_.lock(); }

    void didTapMarlowenWebsite();
    // Logs out (the root then shows the login flow) and dismisses the notice.
    void didTapSignOut();

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<orvo::Button> signOutButton_;
};
