/*
 * Signs in through the custom dialog by typing as a user would. The constructor resets the
 * process-wide state, shows a key window and registers a host object as the delegate of the shared
 * passvane. signIn() then starts a request, types into the dialog and runs the main loop until the
 * host has stored a response. Because that state belongs to the whole process, two of these
 * objects must not be alive at once.
 */
#include "testing/signin-road/DialogSignIn.h"

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Window.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMRequest.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInWidget.h"

namespace {

// Answers the passvane's questions and keeps its response. Returning true for the custom
// appearance matters, since signIn() can only type into an HXMSignInDialogCustom.
class LoginScreenHost : public HXMExternalPassvaneDelegate {
public:
    explicit LoginScreenHost(std::shared_ptr<orvo::ViewController> parent)
        : parent_(std::move(parent)) {}
    void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMAuthenticationResponse>& response) override {
        result = response;
    }
    std::shared_ptr<orvo::ViewController> passvaneParentViewController(HXMPassvane&) override {
        return parent_;
    }
    std::optional<bool> passvaneUseCustomAppearance(HXMPassvane&) override { return true; }

    // Null until a response arrives; signIn() waits for it to become non-null.
    std::shared_ptr<HXMAuthenticationResponse> result;

private:
    std::shared_ptr<orvo::ViewController> parent_;
};

}  // namespace

// The order of the members matters: host is initialized from root, so root must come first.
struct DialogSignIn::Screen {
    std::shared_ptr<orvo::ViewController> root = std::make_shared<orvo::ViewController>();
    std::shared_ptr<orvo::Window> window = orvo::Window::make();
    std::shared_ptr<LoginScreenHost> host = std::make_shared<LoginScreenHost>(root);
};

DialogSignIn::DialogSignIn() {
    orvo::AlertView::resetForTesting();
    orvo::Application::shared().resetForTesting();
    // Fixed English facts keep the dialog independent of the machine's language.
    HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{{"en"}, {"en"}, ""});
    HXMPassvane::resetForTesting();
    screen_ = std::make_unique<Screen>();
    screen_->window->setRootViewController(screen_->root);
    screen_->window->makeKeyAndVisible();
    HXMPassvane::sharedInstance()->setDelegate(screen_->host);
}

DialogSignIn::~DialogSignIn() {
    // Work still queued on the main loop runs while the screen exists, and the passvane is reset
    // before the host it reports to is released.
    orvo::runMainUntilIdle();
    HXMPassvane::resetForTesting();
    screen_.reset();
    HXMBaseLocale::resetForTesting();
    orvo::AlertView::resetForTesting();
    orvo::Application::shared().resetForTesting();
}

DialogSignIn::Outcome DialogSignIn::signIn(const std::string& realm, const std::u16string& name,
                                           const std::u16string& password) {
    namespace driver = orvo::driver;
    // A response left from an earlier call would end the wait below at once with the old outcome.
    screen_->host->result = nullptr;
    auto request = HXMRequest::externalAuthenticationRequest();
    request->setUserName("");
    request->setRealm(realm);
    request->setAppID(3464);
    request->setAppIDKey("app-key");
    HXMPassvane::sharedInstance()->authenticate(request);
    auto worker =
        std::dynamic_pointer_cast<HXMPassvaneExternal>(HXMPassvane::sharedInstance()->worker());
    // The loop has not run since authenticate(), so the dialog must already exist when that call
    // returns. Another kind of dialog also casts to null and is reported as "no dialog".
    auto dialog = std::dynamic_pointer_cast<HXMSignInDialogCustom>(worker->currentSignInDialog());
    if (!dialog) {
        return Outcome{std::nullopt, std::nullopt, "no dialog"};
    }
    // Only the account field is focused here: the first Return has to move the focus to the
    // password field and the second to submit. A failed step does not stop the function, which
    // then goes on to the wait.
    EXPECT_TRUE(driver::focus(*dialog->widget()->accountField()).ok());
    EXPECT_TRUE(driver::type(name).ok());
    EXPECT_TRUE(driver::pressReturn().ok());
    EXPECT_TRUE(driver::type(password).ok());
    EXPECT_TRUE(driver::pressReturn().ok());
    const auto& host = screen_->host;
    if (!orvo::runMainUntil([&] { return host->result != nullptr; }, std::chrono::seconds(20))) {
        return Outcome{std::nullopt, std::nullopt, "no result"};
    }
    const auto error = host->result->error();
    return Outcome{host->result->token(), host->result->userName(),
                   error ? error->description() : std::string()};
}
