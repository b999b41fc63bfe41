// HXMPassvaneExternal: the sign-in flow of this system and the library's worker: it chooses and
// drives a sign-in dialog (alert style, custom or simple), checks what the user typed, runs the
// authenticate exchange (initial token, handler), turns the reply into the service ticket, shows
// failures in alerts over the dialog or hands them to the delegate, lets the host keep the
// dialog up after success, cancels, opens the password-recovery link and verifies tickets.
//
// One sign-in at a time. Each sign-in hears exactly one result: cancelRequests() stops the
// running exchanges (their replies are never read), and a reply that belongs to an earlier
// sign-in is dropped. Threads: main thread only (authenticate() hops there).
#pragma once

#include <memory>
#include <set>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/AppNotifications.h"
#include "sso/core/HXMHTTPAuthenticationHandler.h"
#include "sso/core/HXMPassvanePrivate.h"
#include "sso/core/HXMServiceTicket.h"
#include "sso/signin/HXMAlertView.h"
#include "sso/signin/HXMSignInDialog.h"
#include "sso/signin/HXMSignInDialogDelegate.h"

// The application's own notice, posted by its loop on the default centre.
inline constexpr const char* kHXMApplicationDidEnterBackgroundNotification =
    orvo::kApplicationDidEnterBackgroundNotification;

class HXMPassvaneExternal : public HXMPassvanePrivate,
                            public HXMSignInDialogDelegate,
                            public orvo::AlertViewDelegate {
public:
    ~HXMPassvaneExternal() override;
    void initWithMasterObject(HXMPassvane* master) override;
    bool shouldReleaseOnMemoryWarning() override { return false; }
    std::shared_ptr<HXMSettings> makeSettings() const override;
    std::shared_ptr<HXMProvisionManagerProtocol> makeProvisionManager() const override;

    // The dialog, made on first read.
    const std::shared_ptr<HXMSignInDialog>& signInDialog();
    // The dialog when one is up, without making one.
    const std::shared_ptr<HXMSignInDialog>& currentSignInDialog() const { return signInDialog_; }
    void setSignInDialog(std::shared_ptr<HXMSignInDialog> dialog);
    bool signInAnimated();
    std::shared_ptr<orvo::ViewController> parentViewController();
    std::optional<orvo::Error> hidePassvaneSignInDialog() override;
    void showSignIn();
    void hideSignIn();

    void authenticateRunningOnMainThreadWithRequest(
        const std::shared_ptr<HXMExternalAuthenticationRequest>& request) override;
    void authenticateWithRequest(const std::shared_ptr<HXMExternalAuthenticationRequest>& request,
                                 std::string_view password) override;
    void sendAuthenticationRequest(const std::shared_ptr<HXMExternalAuthenticationRequest>& request,
                                   std::string_view password);
    void verifyServiceTicket(const std::shared_ptr<HXMTicketVerificationRequest>& request) override;
    void cancelRequests() override;
    void reportError(const orvo::Error& error);
    void applicationDidEnterBackground();

    // The dialog's decisions and notices.
    void onSignIn(HXMSignInDialog& dialog, std::string_view password) override;
    void onSignInCancel(HXMSignInDialog& dialog) override;
    void onRecallo(HXMSignInDialog& dialog) override;
    void onRecallo();
    void signInDialogWillBecomeEnabled() override;
    void signInDialogDidBecomeEnabled() override;
    void signInDialogWillBecomeDisabled() override;
    void signInDialogDidBecomeDisabled() override;
    void alertViewDidDismiss(orvo::AlertView& alert, std::int64_t buttonIndex) override;

    const std::set<std::shared_ptr<HXMAlertView>>& shownAlerts() const { return shownAlerts_; }
    std::int64_t passvaneState() const { return passvaneState_; }

private:
    std::shared_ptr<HXMSignInDialog> makeDialog();
    void completeAuthentication(
        std::uint64_t signIn, const std::shared_ptr<HXMHTTPExternalAuthenticationHandler>& handler,
        const std::shared_ptr<HXMInitialToken>& token,
        const std::shared_ptr<HXMBaseAuthenticationRequest>& request,
        const std::optional<orvo::Dictionary>& reply, const std::optional<orvo::Error>& error);
    void returnServiceTicket(const HXMServiceTicket& ticket);
    void returnAuthenticationError(const orvo::Error& error);
    void returnAuthenticationResponse(const std::shared_ptr<HXMAuthenticationResponse>& response,
                                      bool hasError);
    void returnVerification(const std::shared_ptr<HXMTicketVerificationResponse>& response);
    void dismissShownAlerts();

    std::shared_ptr<HXMSignInDialog> signInDialog_;
    std::set<std::shared_ptr<HXMAlertView>> shownAlerts_;
    std::int64_t passvaneState_ = 0;
    std::uint64_t signIn_ = 0;          // the current sign-in
    std::uint64_t answeredSignIn_ = 0;  // the last sign-in the delegate heard a result for
    orvo::ObserverToken backgroundObserver_;
};
