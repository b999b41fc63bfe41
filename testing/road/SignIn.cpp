/*
 * Runs one whole sign-in synchronously from the caller's view: it sets the realm's certificate,
 * puts a window on the headless screen, starts the authentication, types into the dialog that
 * appears and turns the main run loop until the answer is there. The flow reports back through a
 * delegate, which supplies the dialog's parent controller and stores the response; the waiting
 * loop watches that stored response. Failures come back as an outcome without a ticket and with a
 * reason.
 */
#include "testing/road/SignIn.h"

#include <cstdio>
#include <memory>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRequest.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInWidget.h"

namespace road {

namespace {

constexpr std::int64_t kAppId = 3464;

// The login screen's part: the custom dialog over the screen's root controller.
class LoginScreen : public HXMExternalPassvaneDelegate {
public:
    explicit LoginScreen(std::shared_ptr<orvo::ViewController> root) : root_(std::move(root)) {}

    // Storing the response is what ends the wait in signInThroughDialog(), for a refusal as well
    // as for a success.
    void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMAuthenticationResponse>& response) override {
        result = response;
    }
    std::shared_ptr<orvo::ViewController> passvaneParentViewController(HXMPassvane&) override {
        return root_;
    }
    std::optional<bool> passvaneUseCustomAppearance(HXMPassvane&) override { return true; }
    void passvaneDidShowSignInDialog(HXMPassvane&) override {
        std::printf("   the sign-in dialog is shown\n");
    }
    void passvaneDidHideSignInDialog(HXMPassvane&) override {
        std::printf("   the sign-in dialog is hidden\n");
    }

    // Null until the flow has answered.
    std::shared_ptr<HXMAuthenticationResponse> result;

private:
    std::shared_ptr<orvo::ViewController> root_;
};

SignInOutcome failed(std::string why) {
    return SignInOutcome{std::nullopt, "", std::move(why)};
}

}  // namespace

SignInOutcome signInThroughDialog(const std::string& realm, const std::string& certificateBase64,
                                  const std::string& name, const std::string& password) {
    namespace driver = orvo::driver;
    HXMRealmConfiguration::setValue("ServerCertificate-Production", certificateBase64);
    HXMRealmConfiguration::setValue("ServerCertificate-Other", certificateBase64);
    auto root = std::make_shared<orvo::ViewController>();
    auto window = orvo::Window::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto screen = std::make_shared<LoginScreen>(root);
    auto& passvane = *HXMPassvane::sharedInstance();
    passvane.setDelegate(screen);

    auto request = HXMRequest::externalAuthenticationRequest();
    request->setUserName("");
    request->setRealm(realm);
    request->setAppID(kAppId);
    request->setAppIDKey("velmar-road");
    passvane.authenticate(request);
    auto worker = std::dynamic_pointer_cast<HXMPassvaneExternal>(passvane.worker());
    // The dialog is looked up right after authenticate(), without turning the run loop. The cast
    // also gives null for a dialog of another kind, which has no widget to type into here.
    auto dialog = std::dynamic_pointer_cast<HXMSignInDialogCustom>(worker->currentSignInDialog());
    if (!dialog) {
        return failed("no sign-in dialog");
    }
    std::printf("   typing \"%s\" and the password\n", name.c_str());
    // The order matters, and the first step that fails ends the chain. Only the account field is
    // focused explicitly; the Return after the name has to move the focus to the password field,
    // and the second Return submits.
    if (!driver::focus(*dialog->widget()->accountField()).ok() ||
        !driver::type(orvo::toUtf16(name)).ok() || !driver::pressReturn().ok() ||
        !driver::type(orvo::toUtf16(password)).ok() || !driver::pressReturn().ok()) {
        return failed("the dialog did not take the typing");
    }
    std::printf("   the single-sign-on server is asked\n");
    std::fflush(stdout);
    if (!orvo::runMainUntil([&] { return screen->result != nullptr; }, std::chrono::seconds(30))) {
        return failed("no answer from the single-sign-on flow");
    }
    // Work still queued on the main loop gets its turn while the delegate is set, before the next
    // line detaches it.
    orvo::runMainUntilIdle();
    passvane.setDelegate(nullptr);
    const auto& result = screen->result;
    // A response alone is not a success: a refused sign-in also delivers one, with its error set.
    if (const auto error = result->error()) {
        return failed(error->description());
    }
    return SignInOutcome{result->token(), result->userName().value_or(""), ""};
}

}  // namespace road
