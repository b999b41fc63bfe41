/*
 * Runs a sign-in as a loop of callbacks: an appearance calls startPassvaneWithUser(), the library
 * asks this delegate for parent, position and logo, and then reports its response. A response
 * without an error goes to the login manager, whose answer reaches loginDidEnd() on the main
 * queue. That method either unwinds or, after a generic failure, starts the next sign-in itself.
 * The subviews are held only weakly here, so code that uses them after loading checks for null.
 */
#include "app/QVKLoginViewController.h"

#include "app/QVKAppSession.h"
#include "app/QVKTexts.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMRequest.h"

namespace {

// The text with every occurrence of the secret replaced.
std::string masked(std::string text, const std::string& secret) {
    // An empty secret would match at every position, and the loop below would insert the marker
    // without end.
    if (secret.empty()) {
        return text;
    }
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        text.replace(at, secret.size(), "<application key>");
    }
    return text;
}

// Gives null when the file is missing, can't be read or doesn't decode as PNG; callers pass that
// null on.
std::shared_ptr<orvo::Image> appImage(const char* name) {
    const auto file = orvo::Bundle::main()->urlForResource(name, "");
    if (!file) {
        return nullptr;
    }
    const auto bytes = orvo::Files::read(file->path());
    if (!bytes) {
        return nullptr;
    }
    auto image = orvo::Image::fromPng(*bytes, 1);
    return image ? *image : nullptr;
}

}  // namespace

void QVKLoginViewController::registerClass() {
    orvo::Storyboard::registerClass("QVKLoginViewController", [](const orvo::Dictionary&) {
        return std::make_shared<QVKLoginViewController>();
    });
}

void QVKLoginViewController::viewDidLoad() {
    // Positions are computed once from the width at load: at 320 points the logo starts at x =
    // 128, the badge at 100 and the spinner at 150.
    const double width = view()->bounds().size.width;
    view()->setBackgroundColor(orvo::Color{1, 1, 1, 1});
    auto logo = std::make_shared<orvo::ImageView>(appImage("QVK.png"));
    logo->setFrame(orvo::Rect{{(width - 64) / 2, 60}, {64, 64}});
    view()->addSubview(logo);
    qvkLogoView_ = logo;
    auto name = std::make_shared<orvo::Label>(orvo::Rect{{20, 132}, {width - 40, 30}});
    name->setText(QVKTexts::utf16(orvo::Bundle::main()->name()));
    name->setTextAlignment(orvo::TextAlignment::center);
    view()->addSubview(name);
    qvkNameLabel_ = name;
    auto badge = std::make_shared<QVKBadgeView>(orvo::Rect{{(width - 120) / 2, 20}, {120, 24}});
    badge->setHidden(QVKSharedConstants::environment() == 0);
    // Half the height rounds the ends fully: 24 points high gives a radius of 12.
    badge->setCornerRadius(badge->bounds().size.height / 2);
    view()->addSubview(badge);
    stagingLabelContainer_ = badge;
    auto wheel = std::make_shared<orvo::ActivityIndicatorView>(
        orvo::Rect{{(width - 20) / 2, 400}, {20, 20}});
    view()->addSubview(wheel);
    spinner_ = wheel;
}

void QVKLoginViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(
            orvo::ContainerLinks::parentOf(*this))) {
        stack->setNavigationBarHidden(true, false);
    }
}

void QVKLoginViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Read again at each appearance, so a name stored since the last one is picked up; nothing
    // stored gives an empty user name.
    const auto last = orvo::UserDefaults::standard()->string("LastSuccessfulLogin");
    startPassvaneWithUser(last);
}

void QVKLoginViewController::startPassvaneWithUser(const std::optional<std::string>& user) {
    auto request = HXMRequest::externalAuthenticationRequest();
    request->setUserName(user.value_or(""));
    request->setRealm(QVKSharedConstants::JXAuthRequestRealm());
    request->setAppID(MQVKConstants::JXAuthAppID());
    const std::string key = MQVKConstants::JXAuthAppKey();
    request->setAppIDKey(key);
    auto* passvane = HXMPassvane::sharedInstance();
    // The delegate must be in place before authenticate(), because the result comes back through
    // it. shared_from_this() yields the base type, so the pointer is first cast down to this class
    // and then across to the delegate interface, still sharing ownership.
    passvane->setDelegate(std::dynamic_pointer_cast<HXMExternalPassvaneDelegate>(
        std::static_pointer_cast<QVKLoginViewController>(shared_from_this())));
    passvane->authenticate(request);
}

std::shared_ptr<orvo::ViewController> QVKLoginViewController::passvaneParentViewController(
    HXMPassvane&) {
    return shared_from_this();
}

// Centres a widget 320 points wide and puts it 8 points below the name. The name label ends at 132
// + 30 = 162, so y is 170; in a view 375 points wide x is 27.5. Without a label y is just 8.
std::optional<orvo::Point> QVKLoginViewController::passvaneWidgetPosition(HXMPassvane&) {
    const auto name = qvkNameLabel();
    const double bottom = name ? name->frame().origin.y + name->frame().size.height : 0;
    return orvo::Point{(view()->frame().size.width - 320) / 2, bottom + 8};
}

std::shared_ptr<orvo::Image> QVKLoginViewController::passvaneStandardLogoImage(HXMPassvane&) {
    return appImage("QVK.png");
}

// The spinner turns while the dialog is disabled; passvaneSignInDialogWillBecomeEnabled() stops
// it.
void QVKLoginViewController::passvaneSignInDialogDidBecomeDisabled(HXMPassvane&) {
    if (auto wheel = spinner()) {
        wheel->startAnimating();
    }
}

void QVKLoginViewController::passvaneSignInDialogWillBecomeEnabled(HXMPassvane&) {
    if (auto wheel = spinner()) {
        wheel->stopAnimating();
    }
}

void QVKLoginViewController::passvaneAuthenticationDidEndWithResponse(
    HXMPassvane& passvane, const std::shared_ptr<HXMAuthenticationResponse>& response) {
    // An error ends the attempt here: it is logged, and the login manager isn't called.
    if (const auto error = response->error()) {
        QVK_LOG_ERROR("HXME error: %@",
                      masked(error->description(), MQVKConstants::JXAuthAppKey()));
        return;
    }
    // The completion holds the screen weakly, so a pending login doesn't keep it alive. The raw
    // library pointer is used only if the screen still exists when the block runs on the main
    // queue.
    std::weak_ptr<ViewController> weak = shared_from_this();
    HXMPassvane* library = &passvane;
    QVKAppSession::loginManager()->loginWithUsername(
        response->userName().value_or(""), response->token().value_or(""),
        [weak, library](bool success, QVKLoginFlags flags) {
            orvo::Queue::main()->async([weak, library, success, flags] {
                if (auto screen = std::static_pointer_cast<QVKLoginViewController>(weak.lock())) {
                    screen->loginDidEnd(*library, success, flags);
                }
            });
        });
}

// Tests the outcomes in a fixed order: success first, then outdatedVersion, then notAParticipant.
// With both flags set, the outdated notice is therefore the one shown; with neither, the generic
// alert is.
void QVKLoginViewController::loginDidEnd(HXMPassvane& passvane, bool success, QVKLoginFlags flags) {
    if (success) {
        (void)HXMPassvane::sharedInstance()->hidePassvaneSignInDialog();
        unwind("QVKUnwindLoginFlow");
        return;
    }
    // Runs before every failure path, so the old requests are cancelled before
    // showGenericFailure() starts a new one.
    passvane.cancelRequests();
    if (has(flags, QVKLoginFlags::outdatedVersion)) {
        unwind("QVKUnwindToOutdatedVersion");
    } else if (has(flags, QVKLoginFlags::notAParticipant)) {
        unwind("QVKUnwindToNonParticipant");
    } else {
        showGenericFailure();
    }
}

void QVKLoginViewController::unwind(const char* identifier) {
    // A failed segue is only logged, which leaves this screen where it is.
    auto done = orvo::Storyboard::performSegue(shared_from_this(), identifier);
    if (!done) {
        QVK_LOG_ERROR("%@ was not performed: %@", identifier, done.error());
    }
}

void QVKLoginViewController::showGenericFailure() {
    auto alert = std::make_shared<orvo::AlertController>(
        QVKTexts::localized("GENERIC_LOGIN_FAILURE_TITLE"),
        QVKTexts::localized("GENERIC_LOGIN_FAILURE_MESSAGE"));
    (void)alert->addAction(
        {QVKTexts::localized("OK"), orvo::AlertAction::Style::standard, nullptr});
    if (const auto shown = present(alert, true); !shown) {
        QVK_LOG_ERROR("the login failure alert was not shown: %@", shown.error());
    }
    if (auto wheel = spinner()) {
        wheel->stopAnimating();
    }
    // Starts at once rather than on the tap on OK, whose handler is null, and also when the alert
    // could not be shown. The empty name is passed on purpose in place of the stored one that
    // viewDidAppear() uses.
    startPassvaneWithUser(std::string());
}
