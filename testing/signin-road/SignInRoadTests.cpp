// The whole sign-in of a participant: the custom sign-in dialog typed through the test drivers,
// the service ticket from the local single-sign-on server, the login manager's single-sign-on
// login with it, and the local portal that accepts the ticket only after the single-sign-on
// server validated it.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/core/HXMRealms.h"
#include "sync/tests/LoginTestbed.h"
#include "testing/servers/FakeSsoServer.h"
#include "testing/signin-road/DialogSignIn.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

// Adds a single-sign-on server and the dialog to the login testbed, and connects them so that the
// portal asks that server about each ticket.
class SignInRoadTest : public logintest::LoginTest {
protected:
    SignInRoadTest() {
        const auto path = orvo::DeviceRoot::path("/System/UniqueDeviceID");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_THAT(orvo::Files::writeAtomically(path, std::string_view("device-123")), IsOk());
        const auto key = orvo::testing::FakeSsoServer::makeServerKey("Road Sign-On Key 0");
        sso_.addKeyVersion("0", key);
        sso_.addUser("tester", "secret", logintest::kTester);
        std::string base64;
        // Joins the PEM lines into one, so that the header and footer can be cut off by position.
        for (char c : key.certificatePem) {
            base64 += c == '\n' ? "" : std::string(1, c);
        }
        // The header "-----BEGIN CERTIFICATE-----" is 27 characters long. If the footer starts at
        // 827, the length is 827 - 27 = 800, which is just the base64 text.
        base64 = base64.substr(27, base64.find("-----END") - 27);
        // Both settings get the certificate of the one key the server holds, since the two realms
        // set up below share that server.
        HXMRealmConfiguration::setValue("ServerCertificate-Production", base64);
        HXMRealmConfiguration::setValue("ServerCertificate-Other", base64);
        portal_.setTicketValidator(
            [this](const std::string& ticket) { return sso_.validateServiceTicket(ticket); });
        // The port is known only once the server has started, so this comes before the routing.
        const auto ssoPort = sso_.start();
        for (const char* realm : {kProductionRealm, kAcceptanceTestNewRealm}) {
            HXMRealmConfiguration::setValue("ServerHost-" + std::string(realm),
                                            "sso.orq.tolvane.com");
        }
        network_.route({{logintest::kPortalHost, portalPort_}, {"sso.orq.tolvane.com", ssoPort}});
    }
    ~SignInRoadTest() override { sso_.stop(); }

    // Members are built before the constructor's body runs, so the resets made by dialog_ come
    // before the realm settings and cannot undo them. The certificate must cover the host name
    // that the realms are given.
    orvo::testing::FakeSsoServer sso_{network_.authority(), {"sso.orq.tolvane.com"}};
    DialogSignIn dialog_;
};

// The name is typed as "Tester" but registered as "tester", so the expected user name also shows
// that the lower-case form comes back.
TEST_F(SignInRoadTest, AParticipantSignsInThroughTheDialogAndThePortalAcceptsTheTicket) {
    const auto outcome =
        dialog_.signIn(QVKSharedConstants::JXAuthRequestRealm(), u"Tester", u"secret");
    // Stops the test here, because the ticket is dereferenced from now on; the dialog's error text
    // explains the failure.
    ASSERT_TRUE(outcome.ticket) << outcome.error;
    const auto& ticket = outcome.ticket;
    EXPECT_TRUE(ticket->starts_with("HXMTKN"));
    EXPECT_EQ(outcome.userName, "tester");

    logintest::Awaited<std::pair<bool, QVKLoginFlags>> login;
    manager()->loginWithUsername("tester", *ticket, [login](bool success, QVKLoginFlags flags) {
        login.set({success, flags});
    });
    EXPECT_EQ(login.get(), std::pair(true, QVKLoginFlags::none));
    EXPECT_EQ(storedUsers(),
              (std::vector<std::pair<std::int64_t, std::string>>{{logintest::kTester, "tester"}}));
}

// The ticket has the prefix of a real one, but the single-sign-on server never issued it, so the
// refusal must come from validation.
TEST_F(SignInRoadTest, AMadeUpTicketIsRefusedByThePortal) {
    logintest::Awaited<std::pair<bool, QVKLoginFlags>> login;
    manager()->loginWithUsername("tester", "HXMTKN" + std::string(60, 'A'),
                                 [login](bool success, QVKLoginFlags flags) {
                                     login.set({success, flags});
                                 });
    const auto outcome = login.get();
    // Tells a login that never answered apart from one that was refused.
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->first);
}

}  // namespace
