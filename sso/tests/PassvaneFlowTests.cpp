// The sign-in flow end to end on the custom dialog: typed through the test drivers, signed in
// against the local single-sign-on server over real HTTPS, failures shown in alerts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRealms.h"
#include "sso/core/HXMRequest.h"
#include "sso/signin/HXMSignInDialogCustom.h"
#include "sso/signin/HXMSignInDialogSimple_Modern.h"
#include "sso/signin/HXMSignInWidget.h"
#include "sso/signin/HXMSonvaleSignInDialog_Modern.h"
#include "sso/tests/SignInTestSupport.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/servers/LocalNetwork.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

namespace driver = orvo::driver;
using orvo::testing::ServerFault;

// The path under which the server counts sign-in requests and applies a planned fault.
constexpr const char* kAuthenticate = "/hxmob/profileservice/authenticate";

// The host: the custom dialog over the test's root controller; records every result.
class RecordingHost : public HXMExternalPassvaneDelegate {
public:
    explicit RecordingHost(std::shared_ptr<orvo::ViewController> parent)
        : parent_(std::move(parent)) {}

    void passvaneAuthenticationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMAuthenticationResponse>& response) override {
        results.push_back(response);
    }
    std::shared_ptr<orvo::ViewController> passvaneParentViewController(HXMPassvane&) override {
        return parent_;
    }
    std::optional<bool> passvaneUseCustomAppearance(HXMPassvane&) override { return custom; }
    std::optional<orvo::Point> passvaneWidgetPosition(HXMPassvane&) override {
        return orvo::Point{0, 100};
    }
    std::optional<bool> passvaneCanHideSignInDialog(HXMPassvane&) override { return canHide; }
    void passvaneTicketVerificationDidEndWithResponse(
        HXMPassvane&, const std::shared_ptr<HXMTicketVerificationResponse>& response) override {
        verifications.push_back(response);
    }

    // True asks for the custom dialog. When this is empty the host gives no answer, and the
    // library picks one of its own styles.
    std::optional<bool> custom = true;
    // False keeps the dialog up after a successful sign-in until the host hides it.
    std::optional<bool> canHide;
    // Results in the order they arrive, successes and errors alike, so the size shows how often
    // the host was called.
    std::vector<std::shared_ptr<HXMAuthenticationResponse>> results;
    std::vector<std::shared_ptr<HXMTicketVerificationResponse>> verifications;

private:
    std::shared_ptr<orvo::ViewController> parent_;
};

class PassvaneFlowTest : public SignInTest {
protected:
    void SetUp() override {
        // The base class has to be set up first, because the host created below takes its root
        // controller.
        SignInTest::SetUp();
        HXMPassvane::resetForTesting();
        const auto path = orvo::DeviceRoot::path("/System/UniqueDeviceID");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_THAT(orvo::Files::writeAtomically(path, std::string_view("device-123")), IsOk());
        // One key serves both sides: the server holds it as version 0, and its certificate goes
        // into the realm configuration that the client reads.
        const auto key = orvo::testing::FakeSsoServer::makeServerKey("Flow Test Key 0");
        server_.addKeyVersion("0", key);
        // The 7 is the user's number, which comes back later as the personJXID of a verified
        // ticket.
        server_.addUser("ann@example.com", "secret", 7);
        std::string base64;
        // Removes the line breaks so that the certificate becomes one run of text that can be cut
        // by position.
        for (char c : key.certificatePem) {
            base64 += c == '\n' ? "" : std::string(1, c);
        }
        // The opening line "-----BEGIN CERTIFICATE-----" is 27 characters long: two runs of five
        // dashes around 17 characters. The Base64 text therefore starts at index 27 and runs up to
        // the closing marker.
        base64 = base64.substr(27, base64.find("-----END") - 27);
        HXMRealmConfiguration::setValue("ServerCertificate-Production", base64);
        // The same certificate is set under a second name, so that a realm other than production
        // can sign in against this server too.
        HXMRealmConfiguration::setValue("ServerCertificate-Other", base64);
        // Starting the server yields the port to which the host name is routed. This has to happen
        // before a test signs in.
        network_.route({{"sso.orq.tolvane.com", server_.start()}});
        host_ = std::make_shared<RecordingHost>(root());
        passvane().setDelegate(host_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the server stops, the entry is reset, and the base class
        // goes last.
        server_.stop();
        HXMPassvane::resetForTesting();
        SignInTest::TearDown();
    }

    static HXMPassvane& passvane() { return *HXMPassvane::sharedInstance(); }
    static std::shared_ptr<HXMPassvaneExternal> worker() {
        return std::dynamic_pointer_cast<HXMPassvaneExternal>(passvane().worker());
    }

    static std::shared_ptr<HXMExternalAuthenticationRequest> request(
        std::string realm = kProductionRealm) {
        auto made = HXMRequest::externalAuthenticationRequest();
        // The name is left empty for the dialog to fill in. Tests that sign in without a dialog
        // set it where they need it.
        made->setUserName("");
        made->setRealm(realm);
        made->setAppID(3464);
        made->setAppIDKey("app-key");
        made->setServerResponseTimeout(10);
        return made;
    }

    std::shared_ptr<HXMSignInDialogCustom> dialog() {
        // Null when no dialog is up, and also when the dialog on screen is not the custom one.
        return std::dynamic_pointer_cast<HXMSignInDialogCustom>(worker()->currentSignInDialog());
    }

    // Types the name and the password into the shown dialog and signs in with the return key.
    void signIn(std::u16string name, std::u16string password) {
        auto shown = dialog();
        ASSERT_TRUE(shown);
        // After a failed attempt the same dialog stays up with its old text, so both fields are
        // cleared before typing.
        shown->widget()->accountField()->setText(u"");
        shown->widget()->passwordField()->setText(u"");
        ASSERT_TRUE(driver::focus(*shown->widget()->accountField()).ok());
        ASSERT_TRUE(driver::type(name).ok());
        // The first return moves the focus on to the password field, which is why the password is
        // typed without another call of focus. The second return signs in.
        ASSERT_TRUE(driver::pressReturn().ok());
        ASSERT_TRUE(driver::type(password).ok());
        ASSERT_TRUE(driver::pressReturn().ok());
    }

    bool waitFor(const std::function<bool()>& done) {
        // Replies are handled on the main loop, so the test has to run it instead of sleeping.
        // After 20 seconds it gives up.
        return orvo::runMainUntil(done, std::chrono::seconds(20));
    }

    static std::shared_ptr<orvo::AlertView> onlyAlert() {
        // Null stands for no alert and also for more than one, so a result that is not null means
        // exactly one alert is up.
        const auto alerts = orvo::AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts[0] : nullptr;
    }

    static std::int64_t codeOf(const std::shared_ptr<HXMAuthenticationResponse>& response) {
        // Gives 0 when the response carries no error.
        return response->error() ? response->error()->code : 0;
    }

    SsoSandbox sandbox_;
    orvo::testing::LocalNetwork network_;
    // Declared after the network because its initializer takes the authority from it, and members
    // are built in the order of their declaration.
    orvo::testing::FakeSsoServer server_{network_.authority(), {"sso.orq.tolvane.com"}};
    std::shared_ptr<RecordingHost> host_;
};

TEST_F(PassvaneFlowTest, ASignInThroughTheCustomDialogGivesATicketTheServerValidates) {
    passvane().authenticate(request());
    // The dialog is there as soon as authenticate returns, without running the main loop.
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->view()->superview(), &host());
    signIn(u" Ann@Example.com ", u"secret");
    // Checked before the main loop runs again, while the exchange is still open.
    EXPECT_TRUE(worker()->isNetworkActivityIndicatorVisible());
    ASSERT_TRUE(waitFor([&] { return !host_->results.empty(); }));
    // Gives remaining work the chance to run, so that a second result would show in the count
    // below.
    settle();
    ASSERT_EQ(host_->results.size(), 1u);
    const auto& response = host_->results[0];
    ASSERT_FALSE(response->error()) << response->error()->description();
    ASSERT_TRUE(response->token());
    EXPECT_TRUE(response->token()->starts_with("HXMTKN"));
    EXPECT_EQ(response->userName(), "ann@example.com");
    EXPECT_EQ(server_.validateServiceTicket(*response->token()), "ann@example.com");
    EXPECT_FALSE(worker()->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(dialog(), nullptr);  // hidden before the result
}

TEST_F(PassvaneFlowTest, AnIncompleteRequestEndsAtOnceWithoutADialog) {
    // Two ways to be incomplete: the first request has no realm, the second has a realm but an
    // empty application key.
    for (const std::string& realm : {std::string(), std::string(kProductionRealm)}) {
        SCOPED_TRACE(realm);
        host_->results.clear();
        auto made = request(realm);
        if (!realm.empty()) {
            made->setAppIDKey("");
        }
        passvane().authenticate(made);
        // The result is checked without waiting, so it must arrive before authenticate returns.
        ASSERT_EQ(host_->results.size(), 1u);
        EXPECT_EQ(codeOf(host_->results[0]), kHXMErrorCodeInvalidParameters);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(host().subviews().empty());
    }
}

// Without a `fault` the server answers by itself, so the failure comes from the password.
// `buttons` lists the titles in the order of their index.
struct AlertCase {
    std::string name;
    std::optional<ServerFault> fault;
    std::u16string password;
    std::u16string message;
    std::vector<std::u16string> buttons;
    std::int64_t tag;
};

TEST_F(PassvaneFlowTest, FailuresShowTheirAlertOverTheDialogAndTheDelegateHearsNothing) {
    // The reply reports the error code 0 and so looks like a success. Its checksum has two
    // characters, while a SHA-256 digest in hexadecimal has 64, so it cannot match the data.
    const std::string badChecksum =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Response"
        "</key><dict><key>ec</key><integer>0</integer><key>pt</key><data>AAECAw==</data>"
        "<key>ph</key><string>00</string></dict></dict></plist>";
    const std::u16string general =
        u"Oops, an error occurred. Thanks for your patience, please try again later.";
    const std::vector<AlertCase> cases = {
        {"WrongPassword",
         std::nullopt,
         u"wrong",
         u"Your Tolvane ID or password was entered incorrectly.",
         {u"Recallo\u2026", u"OK"},
         -100102},
        {"ChecksumMismatch",
         ServerFault::withStatus(200, badChecksum),
         u"secret",
         general,
         {u"OK"},
         -200200},
        {"ServerError", ServerFault::withStatus(500, "down"), u"secret", general, {u"OK"}, -200200},
    };
    // Called once for the three cases: the dialog outlives each failure and the next attempt is
    // typed into the same one.
    passvane().authenticate(request());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            // The fault applies to one request only, so the next case meets a server that works
            // normally again.
            server_.failNext(kAuthenticate, 1, *c.fault);
        }
        signIn(u"ann@example.com", c.password);
        ASSERT_TRUE(waitFor([&] { return onlyAlert() != nullptr; }));
        auto alert = onlyAlert();
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->tag(), c.tag);
        std::vector<std::u16string> titles;
        for (std::int64_t i = 0; i < alert->numberOfButtons(); ++i) {
            titles.push_back(alert->buttonTitle(i).value_or(u""));
        }
        EXPECT_EQ(titles, c.buttons);
        EXPECT_TRUE(host_->results.empty());
        ASSERT_TRUE(
            driver::tapButton(*alert, static_cast<std::int64_t>(c.buttons.size()) - 1).ok());
        advance(std::chrono::seconds(1));  // the alert's fade ends
        EXPECT_EQ(onlyAlert(), nullptr);
        EXPECT_TRUE(worker()->shownAlerts().empty());
        ASSERT_TRUE(dialog());
        // The fields must be usable again after the alert, or the next round could not type into
        // them.
        EXPECT_TRUE(dialog()->widget()->accountField()->isEnabled());
    }
    // Only the Recallo button may open a link, and the loop pressed OK each time.
    EXPECT_TRUE(orvo::Application::shared().openedURLs().empty());

    // What the dialog hands over empty is refused before any request.
    const auto sent = server_.requests().size();
    // The name is filled in and the dialog's callback is called directly, so the empty password is
    // the only thing to object to. The unchanged request count shows that nothing was sent.
    dialog()->request()->setUserName("ann@example.com");
    worker()->onSignIn(*dialog(), "");
    ASSERT_NE(onlyAlert(), nullptr);
    EXPECT_EQ(onlyAlert()->message(), general);
    EXPECT_EQ(server_.requests().size(), sent);
    EXPECT_TRUE(host_->results.empty());
}

TEST_F(PassvaneFlowTest, RecalloOpensTheRealmsRecoveryLink) {
    auto made = request(kAcceptanceTestNewRealm);
    // Only this host name is routed to the local server and named in its setup, so the server of
    // the other realm is pointed at it.
    HXMRealmConfiguration::setValue("ServerHost-UAT2.ORQ.TOLVANE.COM", "sso.orq.tolvane.com");
    passvane().authenticate(made);
    signIn(u"ann@example.com", u"wrong");
    ASSERT_TRUE(waitFor([&] { return onlyAlert() != nullptr; }));
    // Index 0 is the Recallo button, which stands before OK.
    ASSERT_TRUE(driver::tapButton(*onlyAlert(), 0).ok());
    settle();
    EXPECT_EQ(orvo::Application::shared().openedURLs(),
              std::vector<std::string>{"https://iforgot-uat2.tolvane.com/"});
    EXPECT_TRUE(dialog()->widget()->accountField()->isEnabled());
}

TEST_F(PassvaneFlowTest, ADialogKeptUpAfterSuccessIsHiddenByTheHostOnce) {
    host_->canHide = false;
    passvane().authenticate(request());
    signIn(u"ann@example.com", u"secret");
    ASSERT_TRUE(waitFor([&] { return !host_->results.empty(); }));
    EXPECT_FALSE(host_->results[0]->error());
    // The result has been delivered and the dialog is still up, unlike in the default flow, where
    // it is hidden first.
    ASSERT_TRUE(dialog());
    EXPECT_EQ(worker()->passvaneState(), 1);
    // The first call hides the dialog and returns no error. The second finds nothing left to hide
    // and returns one.
    EXPECT_EQ(passvane().hidePassvaneSignInDialog(), std::nullopt);
    EXPECT_EQ(dialog(), nullptr);
    const auto again = passvane().hidePassvaneSignInDialog();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, kHXMErrorCodeImproperHide);
}

TEST_F(PassvaneFlowTest, ACancelledExchangeDeliversOneResultAndNoLateReply) {
    // The delay of 300 ms leaves time to cancel while the reply is still on its way.
    server_.failNext(kAuthenticate, 1, ServerFault::delayedBy(std::chrono::milliseconds(300)));
    passvane().authenticate(request());
    signIn(u"ann@example.com", u"secret");
    // Waits until the request has reached the server, so that the cancel meets an exchange that is
    // really under way.
    ASSERT_TRUE(server_.waitForRequests(kAuthenticate, 1, std::chrono::seconds(10)));
    passvane().cancelRequests();
    // The result comes from within cancelRequests, before the main loop runs again.
    ASSERT_EQ(host_->results.size(), 1u);
    EXPECT_EQ(codeOf(host_->results[0]), kHXMErrorCodeCanceledByApplication);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(worker()->isNetworkActivityIndicatorVisible());
    // The reply that the server still sends changes nothing, also with a new sign-in up.
    passvane().authenticate(request());
    (void)orvo::runMainUntil([] { return false; }, std::chrono::seconds(1));
    // The main loop has just run for one second, well beyond the delay of 300 ms, so a late reply
    // would have caused a second result or an alert by now.
    EXPECT_EQ(host_->results.size(), 1u);
    EXPECT_EQ(onlyAlert(), nullptr);
    // Cancelling with nothing running still answers.
    passvane().cancelRequests();
    // The first of these two calls ends the new sign-in and the second finds nothing running. With
    // the result from before, that makes three.
    passvane().cancelRequests();
    ASSERT_EQ(host_->results.size(), 3u);
    EXPECT_EQ(codeOf(host_->results[2]), kHXMErrorCodeCanceledByApplication);
}

TEST_F(PassvaneFlowTest, TheUsersCancelAndABackgroundCancelCloseWhatIsOpen) {
    auto made = request();
    made->setAutomaticallyCancelWhenSwitchingToBackground(true);
    passvane().authenticate(made);
    signIn(u"ann@example.com", u"wrong");
    ASSERT_TRUE(waitFor([&] { return onlyAlert() != nullptr; }));
    // The notice the application loop posts when the app goes to the background.
    orvo::NotificationCenter::defaultCenter()->post(
        orvo::kApplicationDidEnterBackgroundNotification);
    settle();
    EXPECT_EQ(onlyAlert(), nullptr);
    EXPECT_TRUE(worker()->shownAlerts().empty());
    // The alert after a wrong password also offers Recallo. Closing it from the background must
    // not count as a press of that button.
    EXPECT_TRUE(orvo::Application::shared().openedURLs().empty());  // no recovery link
    // The background notice closed the alert but left the dialog up. The single result below
    // belongs to this cancel, so the notice itself delivered none.
    worker()->onSignInCancel(*dialog());
    ASSERT_EQ(host_->results.size(), 1u);
    EXPECT_EQ(codeOf(host_->results[0]), kHXMErrorCodeCanceledByUser);
    EXPECT_EQ(dialog(), nullptr);
}

// The system generation the library reads picks the modern or the legacy variant of each style.
void writeFrameworkVersion(double version) {
    const auto path = orvo::DeviceRoot::path("/System/version.plist");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_THAT(orvo::Files::writeAtomically(
        path, *orvo::PropertyList::write(
                  orvo::Value(orvo::Dictionary{{"frameworkVersion", orvo::Value(version)}}),
                  orvo::PropertyList::Format::Xml)), IsOk());
}

// The modern variants of both styles are separate classes, so each is asked for in turn. A legacy
// dialog matches neither.
bool isModern(HXMSignInDialog& shown) {
    return dynamic_cast<HXMSignInDialogSimple_Modern*>(&shown) != nullptr ||
           dynamic_cast<HXMSonvaleSignInDialog_Modern*>(&shown) != nullptr;
}

// Presses the shown style's Sign In (when `signIn`) or Cancel button.
void press(HXMSignInDialog& shown, bool signIn) {
    // In the alert style the buttons belong to the alert view and are pressed by index: 0 cancels
    // and 1 signs in. The simple style has button objects of its own.
    if (auto* alert = dynamic_cast<HXMSonvaleSignInDialog*>(&shown)) {
        ASSERT_TRUE(driver::tapButton(*alert->signInDialog(), signIn ? 1 : 0).ok());
        return;
    }
    auto* simple = dynamic_cast<HXMSignInDialogSimple*>(&shown);
    // A dialog of neither style, such as the custom one, ends the helper here with a failure.
    ASSERT_TRUE(simple);
    ASSERT_TRUE(driver::tap(signIn ? *simple->loginButton() : *simple->cancelButton()).ok());
}

// `alert` chooses between the two styles and `modern` between their variants, which gives the four
// combinations below.
struct StyleCase {
    std::string name;
    bool alert;
    bool modern;
};

TEST_F(PassvaneFlowTest, EachLibraryStyleSignsInAndCancels) {
    const StyleCase cases[] = {
        {"SimpleModern", false, true},
        {"SimpleLegacy", false, false},
        {"AlertModern", true, true},
        {"AlertLegacy", true, false},
    };
    // With no answer from the host, the request's alert setting and the system version decide
    // which dialog appears.
    host_->custom = std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These are the two sides of the border: 994 gives the modern variant and 993 still the
        // legacy one. The version is written before authenticate, which creates the dialog.
        writeFrameworkVersion(c.modern ? 994 : 993);
        host_->results.clear();
        auto made = request();
        made->setUseAlertView(c.alert);
        passvane().authenticate(made);
        advance(std::chrono::seconds(1));
        auto shown = worker()->currentSignInDialog();
        ASSERT_TRUE(shown);
        EXPECT_EQ(dynamic_cast<HXMSonvaleSignInDialog*>(shown.get()) != nullptr, c.alert);
        EXPECT_EQ(isModern(*shown), c.modern);
        ASSERT_TRUE(shown->accountNameField());
        ASSERT_TRUE(driver::focus(*shown->accountNameField()).ok());
        ASSERT_TRUE(driver::type(u"Ann@Example.com").ok());
        // The password field gets its focus explicitly, since this test signs in with the button
        // and not through the return key.
        ASSERT_TRUE(driver::focus(*shown->passwordField()).ok());
        ASSERT_TRUE(driver::type(u"secret").ok());
        press(*shown, true);
        ASSERT_TRUE(waitFor([&] { return !host_->results.empty(); }));
        advance(std::chrono::seconds(1));
        ASSERT_EQ(host_->results.size(), 1u);
        const auto& response = host_->results[0];
        ASSERT_FALSE(response->error()) << response->error()->description();
        ASSERT_TRUE(response->token());
        EXPECT_TRUE(response->token()->starts_with("HXMTKN"));
        EXPECT_EQ(server_.validateServiceTicket(*response->token()), "ann@example.com");
        EXPECT_EQ(worker()->currentSignInDialog(), nullptr);
        EXPECT_TRUE(orvo::AlertView::visibleAlerts().empty());

        // The same request is used again, this time for the Cancel button. The results are not
        // cleared in between, so the cancel is found at index 1.
        passvane().authenticate(made);
        advance(std::chrono::seconds(1));
        shown = worker()->currentSignInDialog();
        ASSERT_TRUE(shown);
        press(*shown, false);
        advance(std::chrono::seconds(1));
        ASSERT_EQ(host_->results.size(), 2u);
        EXPECT_EQ(codeOf(host_->results[1]), kHXMErrorCodeCanceledByUser);
        EXPECT_EQ(worker()->currentSignInDialog(), nullptr);
        EXPECT_TRUE(orvo::AlertView::visibleAlerts().empty());
        // With no dialog, alert or subview left over, the next style starts from an empty screen.
        EXPECT_TRUE(host().subviews().empty());
    }
}

TEST_F(PassvaneFlowTest, WithoutADialogTheDelegateHearsTheMappedError) {
    // The password is passed in directly, so no dialog is up to carry an alert. The wrong password
    // therefore reaches the host as an error code.
    passvane().authenticateWithRequest(request(), "wrong");
    ASSERT_TRUE(waitFor([&] { return !host_->results.empty(); }));
    ASSERT_EQ(host_->results.size(), 1u);
    EXPECT_EQ(codeOf(host_->results[0]), kHXMErrorCodeWrongCredentials);

    // The host name now leads to a port where nothing listens, so the connection fails before any
    // reply.
    network_.route({{"sso.orq.tolvane.com", orvo::testing::LocalNetwork::closedPort()}});
    auto made = request();
    made->setUserName("Ann@Example.com");
    passvane().authenticateWithRequest(made, "secret");
    ASSERT_TRUE(waitFor([&] { return host_->results.size() == 2; }));
    EXPECT_EQ(codeOf(host_->results[1]), kHXMErrorCodeNetworkFailure);
    // The lower-case name is written back into the caller's own request, and this happens even
    // though the sign-in failed.
    EXPECT_EQ(made->userName(), "ann@example.com");
}

TEST_F(PassvaneFlowTest, TicketVerificationNeedsItsFieldsAndAsksTheServer) {
    auto empty = HXMRequest::ticketVerificationRequest();
    empty->setAppID(3464);
    empty->setAppIDKey("app-key");
    empty->setRealm(kProductionRealm);
    // This request has neither a user name nor a token. It is answered at once, without a round
    // trip, so its result is checked without waiting.
    passvane().verifyServiceTicket(empty);
    ASSERT_EQ(host_->verifications.size(), 1u);
    EXPECT_EQ(host_->verifications[0]->error()->code, kHXMErrorCodeInvalidParameters);
    EXPECT_EQ(host_->verifications[0]->error()->userInfo.at(orvo::kLocalizedDescriptionKey),
              orvo::Value("Invalid Data Token. Data Token for verify is not valid."));

    // A real ticket is needed for the second half, so a normal sign-in without a dialog fetches
    // one first.
    auto signInRequest = request();
    signInRequest->setUserName("ann@example.com");
    passvane().authenticateWithRequest(signInRequest, "secret");
    ASSERT_TRUE(waitFor([&] { return !host_->results.empty(); }));
    ASSERT_TRUE(host_->results[0]->token()) << host_->results[0]->error()->description();
    auto check = HXMRequest::ticketVerificationRequest();
    check->setAppID(3464);
    check->setAppIDKey("app-key");
    check->setRealm(kProductionRealm);
    check->setUserName("ann@example.com");
    check->setToken(*host_->results[0]->token());
    passvane().verifyServiceTicket(check);
    // The refused request already left one entry, so the server's answer is the second, at index
    // 1.
    ASSERT_TRUE(waitFor([&] { return host_->verifications.size() == 2; }));
    EXPECT_FALSE(host_->verifications[1]->error());
    EXPECT_EQ(host_->verifications[1]->personJXID(), std::optional(orvo::Value(7)));
}

}  // namespace
