// QVKLoginViewController: the login flow's root screen. It shows the app's name and logo (and,
// outside production, an environment badge) and hosts the single-sign-on library's custom
// sign-in widget below the name: as the library's delegate it says where and how to show it,
// and hands the account name and service ticket the library reports to the login manager. A
// portal login that succeeds closes the flow; one refused as outdated or as not a participant
// unwinds to that notice; any other failure shows a generic alert and starts a new sign-in with
// an empty account field. Each appearance starts a sign-in with the last account that signed in.
//
// The single-sign-on application key goes to the library in the request and nowhere else: log
// lines of the library's errors carry it masked. Portrait orientations only.
//
// Threads: main queue; the login manager's completion hops to it first.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/QVKBadgeView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Segue.h"
#include "platform/ui/ViewController.h"
#include "sso/core/HXMExternalPassvaneDelegate.h"
#include "sync/QVKLoginManager.h"

class QVKLoginViewController : public orvo::ViewController,
                               public orvo::SegueHandler,
                               public HXMExternalPassvaneDelegate {
public:
    static void registerClass();

    std::shared_ptr<orvo::Label> qvkNameLabel() const { return qvkNameLabel_.lock(); }
    std::shared_ptr<orvo::ImageView> qvkLogoView() const { return qvkLogoView_.lock(); }
    std::shared_ptr<QVKBadgeView> stagingLabelContainer() const {
        return stagingLabelContainer_.lock();
    }
    std::shared_ptr<orvo::ActivityIndicatorView> spinner() const { return spinner_.lock(); }

    void startPassvaneWithUser(const std::optional<std::string>& user);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return 6; }

    void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane& passvane, const std::shared_ptr<HXMAuthenticationResponse>& response) override;
    std::shared_ptr<orvo::ViewController> passvaneParentViewController(HXMPassvane&) override;
    std::optional<bool> passvaneUseCustomAppearance(HXMPassvane&) override { return true; }
    std::optional<orvo::Point> passvaneWidgetPosition(HXMPassvane&) override;
    std::shared_ptr<orvo::Image> passvaneStandardLogoImage(HXMPassvane&) override;
    std::optional<bool> passvaneShouldAuthenticateOnUserInput(HXMPassvane&) override {
        return true;
    }
    std::optional<bool> passvaneCanHideSignInDialog(HXMPassvane&) override { return false; }
    std::optional<std::int64_t> passvanePasswordFieldsReturnKeyType(HXMPassvane&) override {
        return 1;
    }
    void passvaneSignInDialogDidBecomeDisabled(HXMPassvane&) override;
    void passvaneSignInDialogWillBecomeEnabled(HXMPassvane&) override;

protected:
    void viewDidLoad() override;

private:
    void loginDidEnd(HXMPassvane& passvane, bool success, QVKLoginFlags flags);
    void showGenericFailure();
    void unwind(const char* identifier);

    std::weak_ptr<orvo::Label> qvkNameLabel_;
    std::weak_ptr<orvo::ImageView> qvkLogoView_;
    std::weak_ptr<QVKBadgeView> stagingLabelContainer_;
    std::weak_ptr<orvo::ActivityIndicatorView> spinner_;
};
