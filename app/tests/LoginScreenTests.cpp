// The login screen against the local single-sign-on server and the local portal: the participant
// types into the library's custom dialog inside the screen; the portal's answer closes the flow,
// unwinds to the outdated-version notice, or brings the generic alert and a new sign-in with an
// empty account field. The application key never reaches a log line.
#include <gtest/gtest.h>

#include "app/QVKLoginFlowViewController.h"
#include "app/QVKLoginViewController.h"
#include "app/tests/AppTestbed.h"
#include "model/support/MQVKConstants.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDrivers.h"
#include "sso/core/HXMAuthenticationResponseImpl.h"
#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRealms.h"
#include "sso/signin/HXMBaseLocale.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInWidget.h"
#include "testing/servers/FakePortal.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace apptest {
namespace {

// The two names the app's requests are addressed to. LocalNetwork routes each to a server started
// in the fixture's constructor, and the servers are constructed with the same names, so the two
// places have to agree.
constexpr const char* kPortalHost = "marlowen.tolvane.com";
constexpr const char* kSsoHost = "sso.orq.tolvane.com";

class LoginScreenTest : public AppTest {
protected:
    LoginScreenTest() {
        // Pins the library's language facts to English whatever the test machine uses. This is
        // process-wide state, as is the shared passvane instance, so the destructor resets both
        // again for the next test.
        HXMBaseLocale::resetForTesting(HXMBaseLocale::Facts{{"en"}, {"en"}, ""});
        HXMPassvane::resetForTesting();
        const auto path = orvo::DeviceRoot::path("/System/UniqueDeviceID");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_THAT(orvo::Files::writeAtomically(path, std::string_view("device-123")), IsOk());
        const auto key = orvo::testing::FakeSsoServer::makeServerKey("App Sign-On Key 0");
        sso_.addKeyVersion("0", key);
        sso_.addUser("tester", "secret", 42);
        std::string base64;
        // The configuration takes the certificate as one unbroken base64 string, so the PEM line
        // breaks go first. With them gone the header sits at a fixed offset.
        for (char c : key.certificatePem) {
            base64 += c == '\n' ? "" : std::string(1, c);
        }
        // "-----BEGIN CERTIFICATE-----" is 27 characters long, so the body starts at index 27 and
        // ends where the footer starts. With a body of 1000 characters the footer is found at
        // 1027, and the length is 1027 - 27 = 1000.
        base64 = base64.substr(27, base64.find("-----END") - 27);
        HXMRealmConfiguration::setValue("ServerCertificate-Production", base64);
        HXMRealmConfiguration::setValue("ServerHost-" + std::string(kProductionRealm), kSsoHost);
        // The id 42 and the name repeat those of the sign-on user added above, so both servers
        // know the same person.
        portal_.addParticipant({42, "tester", 4200, {}});
        // The portal checks a ticket by asking the sign-on server that issued it. The table test
        // below swaps this validator for a refusing one and later puts it back.
        portal_.setTicketValidator(
            [this](const std::string& ticket) { return sso_.validateServiceTicket(ticket); });
        network_.route({{kPortalHost, portal_.start()}, {kSsoHost, sso_.start()}});
        (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);

        auto layout = QVKAppScreens::mainLayout();
        EXPECT_TRUE(layout.ok());
        auto made = (*layout)->instantiateInitial();
        window_ = orvo::Window::make();
        window_->setRootViewController(*made);
        window_->makeKeyAndVisible();
        loop().setWindow(window_);
    }
    // Queued main-thread work is run first, while the servers and the library's shared state still
    // exist; only then is that state reset.
    ~LoginScreenTest() override {
        orvo::runMainUntilIdle();
        HXMPassvane::resetForTesting();
        HXMBaseLocale::resetForTesting();
        sso_.stop();
    }

    // Null when nothing is presented, when something other than the login flow is, or when the
    // flow's top screen is another one. That makes it usable as a polling condition.
    static std::shared_ptr<QVKLoginViewController> screen() {
        auto flow = std::dynamic_pointer_cast<QVKLoginFlowViewController>(presented());
        return flow ? std::dynamic_pointer_cast<QVKLoginViewController>(flow->topViewController())
                    : nullptr;
    }
    // Looks the dialog up afresh on each call, because a refused sign-in is followed by a new one.
    // It yields null while the worker is of another kind or has no custom dialog.
    static std::shared_ptr<HXMSignInDialogCustom> dialog() {
        auto worker =
            std::dynamic_pointer_cast<HXMPassvaneExternal>(HXMPassvane::sharedInstance()->worker());
        return worker
                   ? std::dynamic_pointer_cast<HXMSignInDialogCustom>(worker->currentSignInDialog())
                   : nullptr;
    }
    // An empty string means that nothing is presented, which is how the success case below
    // describes a closed flow.
    static std::string presentedScene() {
        auto top = presented();
        return top ? orvo::Storyboard::sceneOf(*top) : "";
    }
    // Only the account field is focused by hand: the first Return has to move the focus to the
    // password field and the second one submits. dialog() must already be non-null, as it is
    // dereferenced unchecked.
    static void signIn(const std::u16string& name, const std::u16string& password) {
        namespace driver = orvo::driver;
        ASSERT_TRUE(driver::focus(*dialog()->widget()->accountField()).ok());
        ASSERT_TRUE(driver::type(name).ok());
        ASSERT_TRUE(driver::pressReturn().ok());
        ASSERT_TRUE(driver::type(password).ok());
        ASSERT_TRUE(driver::pressReturn().ok());
    }

    // Declared before the servers because both take its authority when they are constructed.
    orvo::testing::LocalNetwork network_;
    orvo::testing::FakePortal portal_{network_.authority(), {kPortalHost}};
    orvo::testing::FakeSsoServer sso_{network_.authority(), {kSsoHost}};
    std::shared_ptr<orvo::Window> window_;
};

// The cases share one portal and depend on their order: the second clears the minimum version set
// by the first, and the third restores the ticket validator replaced by the second.
TEST_F(LoginScreenTest, ThePortalsAnswerDecidesWhereTheFlowGoes) {
    const struct {
        const char* name;
        std::function<void(orvo::testing::FakePortal&)> portal;
        std::string sceneAfter;
        bool genericAlert;
    } cases[] = {
        {"outdated", [](auto& p) { p.setMinimumAppVersion("99.0"); }, "QVKVersionOutdated", false},
        {"refused ticket",
         [](auto& p) {
             p.setMinimumAppVersion("");
             p.setTicketValidator([](const std::string&) { return std::nullopt; });
         },
         "QVKLoginFlow", true},
        {"success",
         [this](auto& p) {
             p.setTicketValidator(
                 [this](const std::string& ticket) { return sso_.validateServiceTicket(ticket); });
         },
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.portal(portal_);
        root()->presentStartupUI(QVKStartupOptions::loginScreen);
        // The screen can be up before its dialog is, so both are awaited, along with the end of
        // the transition, before signIn() uses them.
        ASSERT_TRUE(await([] { return screen() && dialog() && !root()->isInTransition(); }));
        // The fallback "?" tells a missing name from an empty one: only a name that is present and
        // empty passes.
        EXPECT_EQ(dialog()->request()->userName().value_or("?"), "")
            << "no earlier successful login: an empty account name";
        EXPECT_TRUE(screen()->stagingLabelContainer()->isHidden()) << "production";
        signIn(u"tester", u"secret");
        ASSERT_TRUE(await([&] {
            return presentedScene() == c.sceneAfter && !root()->isInTransition() &&
                   (!c.genericAlert || std::dynamic_pointer_cast<orvo::AlertController>(
                                           screen()->presentedViewController()));
        })) << presentedScene();
        // By now the flow has already begun its next sign-in beneath the alert, so dialog() is
        // expected to return a dialog again.
        if (c.genericAlert) {
            auto alert = std::dynamic_pointer_cast<orvo::AlertController>(
                screen()->presentedViewController());
            EXPECT_EQ(alert->title(), "Sign In Failed");
            EXPECT_FALSE(screen()->spinner()->isAnimating());
            ASSERT_TRUE(dialog());
            EXPECT_EQ(dialog()->request()->userName().value_or("?"), "")
                << "the new sign-in starts with an empty account field";
            EXPECT_TRUE(dialog()->widget()->accountField()->text().empty());
        } else if (c.sceneAfter.empty()) {
            EXPECT_EQ(orvo::UserDefaults::standard()->string("LastSuccessfulLogin"), "tester");
        }
        // After a success nothing is left to dismiss. The other cases leave a screen up, which has
        // to finish its transition and go before the next case presents the login screen again.
        if (presented()) {
            ASSERT_TRUE(await([] { return !root()->isInTransition(); }));
            ASSERT_TRUE(root()->dismiss(false).ok());
            ASSERT_TRUE(await([] { return !presented(); }));
        }
        resetData();
    }
}

TEST_F(LoginScreenTest, ALibraryErrorIsLoggedWithTheApplicationKeyMasked) {
    (void)orvo::UserDefaults::standard()->set("LogLevel", 1);
    root()->presentStartupUI(QVKStartupOptions::loginScreen);
    ASSERT_TRUE(await([] { return screen() && !root()->isInTransition(); }));
    const std::string key = MQVKConstants::JXAuthAppKey();
    // Searching for an empty string finds it at position 0, so with an empty key the check for its
    // absence below could not work.
    ASSERT_FALSE(key.empty());
    auto response = HXMAuthenticationResponseImpl::authenticationResponse();
    response->setError(
        orvo::Error{"HXMErrorDomain", -200190, {{"request", orvo::Value("appIDKey=" + key)}}});
    ::testing::internal::CaptureStdout();
    // Calls the delegate method directly, without a server. Output is captured only around this
    // call, so the log line has to be written before it returns.
    screen()->passvaneAuthenticationDidEndWithResponse(*HXMPassvane::sharedInstance(), response);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("HXME error: "), std::string::npos) << log;
    EXPECT_EQ(log.find(key), std::string::npos) << log;
    // Runs whatever the handler may have queued, so that a late change of screen would show in the
    // check that follows.
    orvo::runMainUntilIdle();
    EXPECT_EQ(presentedScene(), "QVKLoginFlow") << "an error response changes nothing on screen";
}

}  // namespace
}  // namespace apptest
