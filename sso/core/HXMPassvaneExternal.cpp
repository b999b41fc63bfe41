/*
 * Runs a sign-in from the request to the host's answer. A dialog collects the password, or the
 * caller passes it; an exchange is launched, and its reply becomes a service ticket or an error.
 * An error may be shown in an alert while a dialog is up, leaving the sign-in open for another
 * try; otherwise it goes to the host. `signIn_` numbers the sign-ins and `answeredSignIn_` marks
 * the one that has its result, so late replies are dropped. `passvaneState_` becomes 1 when the
 * host refuses the hide after a success. Ticket verification uses its own exchange and none of
 * this state.
 */
#include "sso/core/HXMPassvaneExternal.h"

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMAuthenticationResponseImpl.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/core/HXMExternalInitialToken.h"
#include "sso/core/HXMExternalProvisionManager.h"
#include "sso/core/HXMExternalSettings.h"
#include "sso/core/HXMHTTPTicketVerificationHandler.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMTicketVerificationResponseImpl.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMLocale.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInDialogSimple.h"
#include "sso/signin/HXMSonvaleSignInDialog.h"

namespace {

// Tag of the alerts whose cancel button opens the Recallo link. It equals one of the three codes
// that get this tag in reportError, so no alert for another code can carry it.
constexpr std::int64_t kRecoveryAlertTag = kHXMErrorCodeWrongCredentials;
constexpr const char* kInvalidParameters =
    "Invalid Parameters. Some of input parameters are set incorrectly.";

std::u16string localized(std::string_view english) {
    return orvo::toUtf16(HXMBaseLocale::localizedString(english));
}

std::string descriptionOf(const orvo::Error& error) {
    const auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
    return found != error.userInfo.end() && found->second.text() ? *found->second.text() : "";
}

// Replaces the code and text that the host sees, keeping the original error as the underlying one.
orvo::Error wrapped(const orvo::Error& error, HXMErrorCode code, std::string_view english) {
    orvo::Error replaced = HXMErrorWithDescription(code, english);
    replaced.setUnderlyingError(error);
    return replaced;
}

}  // namespace

// The dialog is shared and may outlive the worker, so it must not keep calling it.
HXMPassvaneExternal::~HXMPassvaneExternal() {
    if (signInDialog_) {
        signInDialog_->setDelegate(nullptr);
    }
}

// Needs the object to be owned by a shared pointer already: weak_from_this() would otherwise give
// an empty pointer and the background notice would be ignored. For that reason this cannot run
// from the constructor.
void HXMPassvaneExternal::initWithMasterObject(HXMPassvane* master) {
    // The static runs the resource set-up once per process, even when a worker is dropped and
    // another made.
    static const bool tablesReady = [] {
        HXMLocale::initResources();
        return true;
    }();
    (void)tablesReady;
    HXMPassvanePrivate::initWithMasterObject(master);
    // The observer holds the worker weakly, so the registration does not keep a dropped worker
    // alive.
    std::weak_ptr<HXMPassvanePrivate> weak = weak_from_this();
    backgroundObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        kHXMApplicationDidEnterBackgroundNotification, nullptr, nullptr,
        [weak](const orvo::Notification&) {
            if (auto self = std::dynamic_pointer_cast<HXMPassvaneExternal>(weak.lock())) {
                self->applicationDidEnterBackground();
            }
        });
}

std::shared_ptr<HXMSettings> HXMPassvaneExternal::makeSettings() const {
    return std::make_shared<HXMExternalSettings>();
}

std::shared_ptr<HXMProvisionManagerProtocol> HXMPassvaneExternal::makeProvisionManager() const {
    return std::make_shared<HXMExternalProvisionManager>();
}

// Makes the dialog on demand. After hideSignIn has released one, the next call builds a new dialog
// from the host's current answers.
const std::shared_ptr<HXMSignInDialog>& HXMPassvaneExternal::signInDialog() {
    if (!signInDialog_) {
        setSignInDialog(makeDialog());
    }
    return signInDialog_;
}

void HXMPassvaneExternal::setSignInDialog(std::shared_ptr<HXMSignInDialog> dialog) {
    signInDialog_ = std::move(dialog);
    if (signInDialog_) {
        signInDialog_->setDelegate(
            std::dynamic_pointer_cast<HXMSignInDialogDelegate>(shared_from_this()));
    }
}

// Asks the host for each setting and applies only those it answers, leaving the dialog's own
// defaults otherwise. With no host, or no answer about custom appearance, the simple dialog is
// used.
std::shared_ptr<HXMSignInDialog> HXMPassvaneExternal::makeDialog() {
    auto host = delegate();
    auto& passvane = *HXMPassvane::sharedInstance();
    if (host && host->passvaneUseCustomAppearance(passvane).value_or(false)) {
        auto custom = HXMSignInDialogCustom::dialog();
        if (auto position = host->passvaneWidgetPosition(passvane)) {
            custom->setWidgetPosition(*position);
        }
        // An empty label counts as no answer.
        if (auto label = host->passvaneAccountLabel(passvane); label && !label->empty()) {
            custom->setWidgetAccountLabel(*label);
        }
        if (auto type = host->passvanePasswordFieldsReturnKeyType(passvane)) {
            custom->setWidgetPasswordReturnKeyType(*type);
        }
        if (auto button = host->passvaneSignInButton(passvane)) {
            // A bar button item wins when the host fills in both kinds.
            if (button->barButtonItem) {
                custom->setSignInBarButton(button->barButtonItem);
            } else if (button->button) {
                custom->setSignInButton(button->button);
            }
            // Asked only when the host supplied a sign-in button of its own.
            if (button->barButtonItem || button->button) {
                if (auto on = host->passvaneShouldAuthenticateOnUserInput(passvane)) {
                    custom->setShouldAuthenticateOnUserInput(*on);
                }
            }
        }
        if (auto button = host->passvaneCancelButton(passvane)) {
            if (button->barButtonItem) {
                custom->setCancelBarButton(button->barButtonItem);
            } else if (button->button) {
                custom->setCancelButton(button->button);
            }
        }
        return custom;
    }
    auto simple = HXMSignInDialogSimple::dialog();
    if (host) {
        if (auto logo = host->passvaneStandardLogoImage(passvane)) {
            simple->setLogo(logo);
        }
        if (auto text = host->passvaneStandardLicenseText(passvane)) {
            simple->setLicenseText(*text);
        }
        if (auto color = host->passvaneStandardLicenseTextColor(passvane)) {
            simple->setLicenseTextColor(*color);
        }
        if (auto color = host->passvaneStandardBackgroundColor(passvane)) {
            simple->setBackgroundColor(*color);
        }
        if (auto text = host->passvaneStandardAccountNameFieldPlaceholder(passvane)) {
            simple->setAccountNameFieldPlaceholder(*text);
        }
    }
    return simple;
}

bool HXMPassvaneExternal::signInAnimated() {
    auto host = delegate();
    return host ? host->passvaneSignInAnimated(*HXMPassvane::sharedInstance()).value_or(true)
                : true;
}

std::shared_ptr<orvo::ViewController> HXMPassvaneExternal::parentViewController() {
    auto host = delegate();
    return host ? host->passvaneParentViewController(*HXMPassvane::sharedInstance()) : nullptr;
}

void HXMPassvaneExternal::showSignIn() {
    // State 1 follows a success after which the host refused the hide. The controls are enabled
    // again, the state is cleared and the show callbacks are skipped.
    if (passvaneState_ == 1 && signInDialog_) {
        signInDialog_->disableControls(false);
        passvaneState_ = 0;
        return;
    }
    auto host = delegate();
    auto& passvane = *HXMPassvane::sharedInstance();
    if (host) {
        host->passvaneWillShowSignInDialog(passvane);
    }
    signInDialog()->showWithParentViewController(parentViewController(), signInAnimated());
    if (host) {
        host->passvaneDidShowSignInDialog(passvane);
    }
}

void HXMPassvaneExternal::hideSignIn() {
    if (!signInDialog_) {
        return;
    }
    auto host = delegate();
    auto& passvane = *HXMPassvane::sharedInstance();
    if (host) {
        host->passvaneWillHideSignInDialog(passvane);
    }
    // The member is emptied before the hide, so a nested hideSignIn finds no dialog and returns.
    // The local pointer keeps the dialog alive until its delegate is cleared.
    auto dialog = std::move(signInDialog_);
    dialog->hideWithParentViewController(parentViewController(), signInAnimated());
    dialog->setDelegate(nullptr);
    if (host) {
        host->passvaneDidHideSignInDialog(passvane);
    }
}

// Works only in state 1, after the host has refused the automatic hide. In any other state the
// dialog is left untouched and an error is returned.
std::optional<orvo::Error> HXMPassvaneExternal::hidePassvaneSignInDialog() {
    HXF_LOG(kHXFLogKindDebug, "Client application tries hide Passvane SignIn dialog manually");
    if (passvaneState_ == 1) {
        hideSignIn();
        passvaneState_ = 0;
        return std::nullopt;
    }
    HXF_LOG(kHXFLogKindDebug,
            "Passvane is not in proper state. SignIn dialog won't be hidden "
            "manually. Returning error!");
    return HXMErrorWithFailureReason(kHXMErrorCodeImproperHide, kHXMErrorTextImproperHide);
}

void HXMPassvaneExternal::authenticateRunningOnMainThreadWithRequest(
    const std::shared_ptr<HXMExternalAuthenticationRequest>& request) {
    // Counted before the checks, so a refused request also ends the previous sign-in: with 4
    // running, an invalid request becomes 5 and is answered as 5, and the reply for 4 is later
    // dropped.
    ++signIn_;
    const auto realm = request ? request->realm() : std::nullopt;
    const auto key = request ? request->appIDKey() : std::nullopt;
    // The realm and the key must be non-empty, while the app ID need only be present.
    if (!request || !realm || realm->empty() || !request->appID() || !key || key->empty()) {
        returnAuthenticationError(
            HXMErrorWithDescription(kHXMErrorCodeInvalidParameters, kInvalidParameters));
        return;
    }
    auto impl = std::dynamic_pointer_cast<HXMExternalAuthenticationRequestImpl>(request);
    if (request->useAlertView()) {
        auto alert = HXMSonvaleSignInDialog::dialog();
        const auto name = request->userName();
        // A user name given in the request is fixed; only a missing or empty one can be typed.
        alert->setIsUserNameEditable(!name || name->empty());
        // Set before signInDialog() is called below, which would otherwise return or build a
        // different dialog.
        setSignInDialog(alert);
    }
    signInDialog()->setRequest(impl);
    showSignIn();
}

// Signs in with a password from the caller and opens no dialog. The lower-cased name is written
// back to the caller's request.
void HXMPassvaneExternal::authenticateWithRequest(
    const std::shared_ptr<HXMExternalAuthenticationRequest>& request, std::string_view password) {
    ++signIn_;
    if (request && request->userName()) {
        std::string lower = *request->userName();
        // std::tolower is undefined for negative values other than EOF, so each char is taken as
        // unsigned; "USER1" becomes "user1".
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        request->setUserName(lower);
    }
    sendAuthenticationRequest(request, password);
}

// Does not advance `signIn_`, so repeated tries from one dialog belong to the same sign-in. A
// missing name or password is reported without sending anything.
void HXMPassvaneExternal::onSignIn(HXMSignInDialog& dialog, std::string_view password) {
    const auto request = dialog.request();
    const auto name = request ? request->userName() : std::nullopt;
    if (!name || name->empty()) {
        reportError(
            HXMErrorWithDescription(kHXMErrorCodeGeneralFailure, kHXMErrorTextEmptyAccountName));
        return;
    }
    if (password.empty()) {
        reportError(
            HXMErrorWithDescription(kHXMErrorCodeGeneralFailure, kHXMErrorTextEmptyPassword));
        return;
    }
    sendAuthenticationRequest(request, password);
    // Blocks further input while the exchange runs; alertViewDidDismiss enables the controls again
    // after an error alert.
    dialog.disableControls(true);
}

// Builds the token and handler, then launches the exchange. The key version and format are set on
// the token before the hash is created from the password. The handler keeps the password because
// completeAuthentication needs it for the SSO token.
void HXMPassvaneExternal::sendAuthenticationRequest(
    const std::shared_ptr<HXMExternalAuthenticationRequest>& request, std::string_view password) {
    auto handler = HXMHTTPHandler::handler<HXMHTTPExternalAuthenticationHandler>();
    auto token = std::make_shared<HXMExternalInitialToken>();
    token->initWithRequest(request);
    handler->setToken(token);
    handler->setRequest(request);
    const auto realm = request ? request->realm() : std::nullopt;
    token->setJxKeyVersion(provisionManager()->publicKeyVersionForRealm(realm));
    auto host = delegate();
    token->setShouldUseOldEncryptionFormat(
        host ? host->shouldUseOldEncryptionFormat().value_or(false) : false);
    token->createEncryptionHashWithKeycode(password);
    handler->setPolicyVersion("1.0");
    handler->setAddress(settings()->authenticateURLStringForRealm(realm));
    const auto timeout = request ? request->serverResponseTimeout() : std::nullopt;
    // Without a timeout in the request the handler gets 0.
    handler->setTimeout(static_cast<double>(static_cast<float>(timeout.value_or(0))));
    handler->setPassword(password);
    std::weak_ptr<HXMPassvanePrivate> weak = weak_from_this();
    // The handler stores the block below, so a strong reference to itself would form a cycle. The
    // worker is held weakly too, and if either is gone when the reply comes, nothing is delivered.
    std::weak_ptr<HXMHTTPExternalAuthenticationHandler> weakHandler = handler;
    // Copied now, so the reply carries the number current at sending even if `signIn_` moves on.
    const std::uint64_t signIn = signIn_;
    handler->setCompletionBlock(
        [weak, weakHandler, token, request, signIn](const auto& reply, const auto& error) {
            auto self = std::dynamic_pointer_cast<HXMPassvaneExternal>(weak.lock());
            auto ended = weakHandler.lock();
            if (self && ended) {
                self->completeAuthentication(signIn, ended, token, request, reply, error);
            }
        });
    launchHandler(handler);
}

// Turns a reply into a service ticket in stages, each of which can end in reportError: the
// exchange's error, the SSO token, then the ticket with the realm's public key. A try that ends in
// an alert leaves `answeredSignIn_` unchanged, so a second try with the same number passes the
// check below.
void HXMPassvaneExternal::completeAuthentication(
    std::uint64_t signIn, const std::shared_ptr<HXMHTTPExternalAuthenticationHandler>& handler,
    const std::shared_ptr<HXMInitialToken>& token,
    const std::shared_ptr<HXMBaseAuthenticationRequest>& request,
    const std::optional<orvo::Dictionary>& reply, const std::optional<orvo::Error>& error) {
    // A cancelled exchange, or one of a sign-in that already has its result, delivers nothing.
    if (handler->isCanceled() || signIn != signIn_ || answeredSignIn_ == signIn) {
        HXF_LOG(kHXFLogKindInfo, "Dropping the reply of an ended sign-in");
        return;
    }
    if (error) {
        HXF_LOG(kHXFLogKindInfo, "Did receive authentication error: %@", error->domain);
        reportError(error->code == kHXMErrorCodePasswordReset
                        ? wrapped(*error, kHXMErrorCodePasswordReset, descriptionOf(*error))
                        : *error);
        return;
    }
    HXF_LOG(kHXFLogKindInfo, "Did receive authentication response");
    // An entry that is absent or of the wrong type becomes none, and createSSOTokenWithTGT decides
    // whether a token can still be made.
    const auto pt = reply && reply->contains("pt") && reply->at("pt").data()
                        ? std::optional(*reply->at("pt").data())
                        : std::nullopt;
    const auto ph = reply && reply->contains("ph") && reply->at("ph").text()
                        ? std::optional(*reply->at("ph").text())
                        : std::nullopt;
    const auto sso = createSSOTokenWithTGT(pt, ph, handler->password(), token);
    if (!sso) {
        reportError(
            HXMErrorWithDescription(kHXMErrorCodeGeneralFailure, kHXMErrorTextInvalidSSOToken));
        return;
    }
    auto ticket = HXMServiceTicket::serviceTicketWithRequest(
        request, *sso, [] { return std::make_shared<HXMExternalInitialToken>(); });
    const auto realm = token->principal() ? token->principal()->realm() : std::nullopt;
    ticket->initialToken()->setJxKeyVersion(provisionManager()->publicKeyVersionForRealm(realm));
    ticket->setPublicKey(provisionManager()->publicKeyForRealm(realm));
    // A realm for which no public key is found ends here as an error, before the token string is
    // asked for.
    if (!ticket->initialToken() || !ticket->publicKey()) {
        HXF_LOG(kHXFLogKindError, "Failed to create valid serviceTicket because of:");
        if (!ticket->publicKey()) {
            HXF_LOG(kHXFLogKindError, "Invalid or empty public key");
        }
        reportError(HXMErrorWithDescription(kHXMErrorCodeGeneralFailure,
                                            kHXMErrorTextInvalidServiceTicket));
        return;
    }
    returnServiceTicket(*ticket);
}

void HXMPassvaneExternal::returnServiceTicket(const HXMServiceTicket& ticket) {
    auto response = HXMAuthenticationResponseImpl::authenticationResponse();
    response->setToken(ticket.tokenString());
    const auto& principal = ticket.initialToken()->principal();
    response->setUserName(principal ? principal->userName() : std::nullopt);
    returnAuthenticationResponse(response, false);
}

// Without a dialog the error goes to the host, a general failure under the try-again-later text.
// With a dialog it usually becomes an alert and the sign-in stays open. Codes without a case of
// their own show the try-again-later text instead of their description.
void HXMPassvaneExternal::reportError(const orvo::Error& error) {
    HXF_LOG(kHXFLogKindDebug, "Reporting about error %@", error.domain);
    if (!signInDialog_) {
        returnAuthenticationError(
            error.code == kHXMErrorCodeGeneralFailure
                ? wrapped(error, kHXMErrorCodeGeneralFailure, kHXMErrorTextTryAgainLater)
                : error);
        return;
    }
    std::u16string message = localized(kHXMErrorTextTryAgainLater);
    std::u16string cancel = localized("OK");
    std::u16string other;
    std::int64_t tag = error.code;
    switch (error.code) {
        // These three offer two buttons: the cancel button opens the Recallo link and OK only
        // closes the alert. The shared tag tells alertViewDidDismiss which kind of alert it has.
        case kHXMErrorCodeWrongCredentials:
        case kHXMErrorCodePasswordReset:
        case kHXMErrorCodeAccountDisabled:
            message = orvo::toUtf16(descriptionOf(error));
            cancel = localized("Recallo\u2026");
            other = localized("OK");
            tag = kRecoveryAlertTag;
            break;
        case kHXMErrorCodeWrongClock:
        case kHXMErrorCodeOffline:
            message = orvo::toUtf16(descriptionOf(error));
            break;
        // These end the sign-in: the host gets the error and the dialog is hidden, with no alert.
        case kHXMErrorCodeInvalidParameters:
        case kHXMErrorCodeCanceledByUser:
        case kHXMErrorCodeCanceledByApplication:
            returnAuthenticationError(error);
            return;
        default:
            break;
    }
    auto self = std::dynamic_pointer_cast<orvo::AlertViewDelegate>(shared_from_this());
    auto alert = std::make_shared<HXMAlertView>();
    alert->setTitle(u"");
    alert->setMessage(message);
    alert->setDelegate(self);
    alert->setCancelButtonIndex(alert->addButton(cancel));
    if (!other.empty()) {
        alert->addButton(other);
    }
    alert->setTag(tag);
    // Kept so that dismissShownAlerts can close it when the sign-in is cancelled or the
    // application goes to the background.
    shownAlerts_.insert(alert);
    alert->show();
}

void HXMPassvaneExternal::alertViewDidDismiss(orvo::AlertView& alert, std::int64_t buttonIndex) {
    if (buttonIndex == alert.cancelButtonIndex() && alert.tag() == kRecoveryAlertTag) {
        onRecallo();
    }
    // The set may hold the last reference, so the alert is not used after this.
    std::erase_if(shownAlerts_, [&](const auto& shown) { return shown.get() == &alert; });
    if (signInDialog_) {
        signInDialog_->disableControls(false);
    }
}

void HXMPassvaneExternal::dismissShownAlerts() {
    // Dismissing can lead back to alertViewDidDismiss, which erases from `shownAlerts_`, so the
    // loop runs over a separate set that also keeps the alerts alive.
    auto alerts = std::move(shownAlerts_);
    shownAlerts_.clear();
    for (const auto& alert : alerts) {
        // Index 1 is OK in a recovery alert, whose cancel button is added first; choosing the
        // cancel button would open the Recallo link. Other alerts have a single button, at 0.
        alert->dismiss(alert->tag() == kRecoveryAlertTag ? 1 : 0, false);
    }
}

void HXMPassvaneExternal::returnAuthenticationError(const orvo::Error& error) {
    auto response = HXMAuthenticationResponseImpl::authenticationResponse();
    response->setError(error);
    returnAuthenticationResponse(response, true);
}

// Ends the sign-in for successes and errors alike. The host is asked about hiding only after a
// success in a dialog that has a request and does not use the alert view. In the other cases, and
// when the host gives no answer, the dialog is hidden.
void HXMPassvaneExternal::returnAuthenticationResponse(
    const std::shared_ptr<HXMAuthenticationResponse>& response, bool hasError) {
    HXF_LOG(kHXFLogKindDebug, "Try ask delegate for permission to hide SignIn dialog");
    auto host = delegate();
    auto& passvane = *HXMPassvane::sharedInstance();
    bool canHide = true;
    const auto request = signInDialog_ ? signInDialog_->request() : nullptr;
    if (signInDialog_ && request && !request->useAlertView() && !hasError && host) {
        if (auto answer = host->passvaneCanHideSignInDialog(passvane)) {
            canHide = *answer;
            HXF_LOG(kHXFLogKindDebug, "Delegate told that SignIn dialog %@ be hidden immediately",
                    canHide ? "can" : "can not");
        }
    }
    passvaneState_ = canHide ? 0 : 1;
    if (canHide) {
        hideSignIn();
    }
    // Set before the host is told, since it may start another sign-in from the callback. With 3
    // ending, the new one becomes 4 and 3 stays marked; setting this afterwards would mark 4 and
    // drop its reply.
    answeredSignIn_ = signIn_;
    if (host) {
        host->passvaneAuthenticationDidEndWithResponse(passvane, response);
    }
}

// The running exchange is not stopped here. The sign-in is marked as answered, so
// completeAuthentication drops its reply.
void HXMPassvaneExternal::onSignInCancel(HXMSignInDialog&) {
    HXF_LOG(kHXFLogKindDebug, "Sign in cancelled");
    returnAuthenticationError(
        HXMErrorWithDescription(kHXMErrorCodeCanceledByUser, kHXMErrorTextCanceledByUser));
}

// The host gets a cancelled-by-application result even when no dialog is up.
void HXMPassvaneExternal::cancelRequests() {
    HXF_LOG(kHXFLogKindDebug, "Sign in cancelled");
    orvo::NotificationCenter::defaultCenter()->post(kHXMCancelRequestsNotification);
    // The running exchanges stop here: their replies are never read.
    for (const auto& handler : handlers()) {
        handler->cancelMethodInvocation();
    }
    if (signInDialog_) {
        // Alerts are closed while the dialog still exists, and the dialog is hidden before the
        // error is returned, so the return below finds none left to hide.
        dismissShownAlerts();
        signInDialog_->signInDialogShouldClosed();
        hideSignIn();
        passvaneState_ = 0;
    }
    returnAuthenticationError(HXMErrorWithDescription(kHXMErrorCodeCanceledByApplication,
                                                      kHXMErrorTextCanceledByApplication));
}

void HXMPassvaneExternal::applicationDidEnterBackground() {
    if (!signInDialog_) {
        return;
    }
    const auto request = signInDialog_->request();
    // A request that does not ask for this keeps its dialog and alerts through the switch.
    if (request && request->automaticallyCancelWhenSwitchingToBackground()) {
        dismissShownAlerts();
        signInDialog_->applicationDidEnterBackground();
    }
}

void HXMPassvaneExternal::onRecallo(HXMSignInDialog&) {
    onRecallo();
}

// With no dialog or no request, the link is asked for without a realm.
void HXMPassvaneExternal::onRecallo() {
    const auto request = signInDialog_ ? signInDialog_->request() : nullptr;
    const auto realm = request ? request->realm() : std::nullopt;
    (void)orvo::Application::shared().openURL(settings()->recalloLinkForRealm(realm));
}

void HXMPassvaneExternal::signInDialogWillBecomeEnabled() {
    if (auto host = delegate()) {
        host->passvaneSignInDialogWillBecomeEnabled(*HXMPassvane::sharedInstance());
    }
}

void HXMPassvaneExternal::signInDialogDidBecomeEnabled() {
    if (auto host = delegate()) {
        host->passvaneSignInDialogDidBecomeEnabled(*HXMPassvane::sharedInstance());
    }
}

void HXMPassvaneExternal::signInDialogWillBecomeDisabled() {
    if (auto host = delegate()) {
        host->passvaneSignInDialogWillBecomeDisabled(*HXMPassvane::sharedInstance());
    }
}

void HXMPassvaneExternal::signInDialogDidBecomeDisabled() {
    if (auto host = delegate()) {
        host->passvaneSignInDialogDidBecomeDisabled(*HXMPassvane::sharedInstance());
    }
}

// Both refusals use the invalid-parameters code and differ only in text. They reach the host at
// once, with no exchange started.
void HXMPassvaneExternal::verifyServiceTicket(
    const std::shared_ptr<HXMTicketVerificationRequest>& request) {
    HXF_LOG(kHXFLogKindDebug, "Verifying service ticket...");
    const auto key = request ? request->appIDKey() : std::nullopt;
    const auto ticket = request ? request->token() : std::nullopt;
    std::optional<orvo::Error> invalid;
    if (!request || !request->appID() || !key || key->empty()) {
        invalid = HXMErrorWithDescription(kHXMErrorCodeInvalidParameters, kInvalidParameters);
    } else if (!ticket || ticket->empty()) {
        invalid =
            HXMErrorWithDescription(kHXMErrorCodeInvalidParameters, kHXMErrorTextInvalidDataToken);
    }
    if (invalid) {
        HXF_LOG(kHXFLogKindDebug, "Reporting delegate about error %@", invalid->domain);
        auto response = std::make_shared<HXMTicketVerificationResponseImpl>();
        response->setError(*invalid);
        returnVerification(response);
        return;
    }
    auto handler = HXMHTTPTicketVerificationHandler::handlerWithRequest(request);
    handler->setAddress(settings()->verifyTicketURLStringForRealm(request->realm()));
    handler->setTimeout(
        static_cast<double>(static_cast<float>(request->serverResponseTimeout().value_or(0))));
    std::weak_ptr<HXMPassvanePrivate> weak = weak_from_this();
    std::weak_ptr<HXMHTTPTicketVerificationHandler> weakHandler = handler;
    // A cancelled verification sends the host no answer. The request is held strongly because its
    // user info goes into a successful response.
    handler->setCompletionBlock([weak, weakHandler, request](const auto& reply, const auto& error) {
        auto self = std::dynamic_pointer_cast<HXMPassvaneExternal>(weak.lock());
        auto ended = weakHandler.lock();
        HXF_LOG(kHXFLogKindDebug, "Response is received");
        if (!self || !ended || ended->isCanceled()) {
            return;
        }
        auto response = std::make_shared<HXMTicketVerificationResponseImpl>();
        if (error) {
            response->setError(
                error->code == kHXMErrorCodeGeneralFailure
                    ? wrapped(*error, kHXMErrorCodeGeneralFailure, kHXMErrorTextTryAgainLater)
                    : *error);
        } else {
            response->setRawResponseData(reply);
            response->setUserInfo(request->userInfo());
        }
        self->returnVerification(response);
    });
    launchHandler(handler);
}

// Without a host the result is dropped.
void HXMPassvaneExternal::returnVerification(
    const std::shared_ptr<HXMTicketVerificationResponse>& response) {
    if (auto host = delegate()) {
        host->passvaneTicketVerificationDidEndWithResponse(*HXMPassvane::sharedInstance(),
                                                           response);
    }
}
