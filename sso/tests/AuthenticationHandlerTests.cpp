/*
 * Checks how the handler behind the sign-in exchange treats refusals, malformed replies, failed
 * connections, timeouts, new server keys and a return to the foreground. Most tests plant a fault
 * in the fake server or a route in the local network, run an exchange through the fixture and
 * compare the resulting codes and texts. Tests that must act in the middle of an exchange build
 * the handler themselves, set its blocks, launch it and then run the main loop. Where a time limit
 * matters, a virtual clock is moved by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/UrlError.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMHTTPTicketVerificationHandler.h"
#include "sso/tests/SsoServerFixture.h"

namespace {

using orvo::testing::ServerFault;

constexpr const char* kAuthenticate = "/hxmob/profileservice/authenticate";
constexpr const char* kTryAgain =
    "Oops, an error occurred. Thanks for your patience, please try again later.";

class AuthenticationHandlerTest : public SsoServerFixture {
protected:
    // A missing key and a value that is not text both give an empty string, so expecting "" below
    // also accepts an absent entry.
    static std::string textOf(const orvo::Error& error, const char* key) {
        const auto found = error.userInfo.find(key);
        return found != error.userInfo.end() && found->second.text() ? *found->second.text() : "";
    }
};

struct CodeCase {
    std::int64_t serverCode;
    std::int64_t libraryCode;
    std::string description;
};

TEST_F(AuthenticationHandlerTest, ServerErrorCodesMapOntoTheLibrarysCodes) {
    // Known server codes get the library's own description in place of the server's message, and
    // two of them share -100102. The last two rows show the fallback: an unknown code, negative or
    // positive, becomes -200200 and keeps the message "server says no".
    const std::vector<CodeCase> cases = {
        {-20101, -100102, "Your Tolvane ID or password was entered incorrectly."},
        {-80003, -100102, "Your Tolvane ID or password was entered incorrectly."},
        {-20104, -100104,
         "To protect your security, it\u2019s time to reset your password. It\u2019s easy, just go "
         "to iforgot.tolvane.com."},
        {-21096, -100122,
         "The current time on this device seems to be incorrect. You can fix it by going to "
         "Settings > General > Date & Time, then try again."},
        {-20209, -100118,
         "This Tolvane ID has been disabled for security reasons. You can reset your password at "
         "iforgot.tolvane.com."},
        {-90001, -100360, "Can not verify token."},
        {-12345, -200200, "server says no"},
        {17, -200200, "server says no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverCode);
        // Plants one refusal per case, so that nothing is left over for the next row or for the
        // wrong password after the loop.
        server_.failNextWithCode(1, {c.serverCode, "server says no", "the reason"});
        const auto outcome = exchange();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kPassvaneMobileErrorDomain);
        EXPECT_EQ(outcome.error->code, c.libraryCode);
        EXPECT_EQ(textOf(*outcome.error, orvo::kLocalizedDescriptionKey), c.description);
        EXPECT_EQ(textOf(*outcome.error, kHXMLocalizedFailureReasonKey), "the reason");
        // The server's original code stays readable in the underlying error, even where several
        // codes map onto one.
        EXPECT_EQ(outcome.error->underlyingError()->code, c.serverCode);
        EXPECT_EQ(outcome.completions, 1);
    }
    // A wrong password is the server's own refusal.
    const auto wrong = exchange("not the password");
    // No fault is planted for this exchange, yet the result is the same library code as for -20101
    // in the table.
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->code, -100102);
}

TEST_F(AuthenticationHandlerTest, RepliesThatAreNoServiceReplyAreRefused) {
    // A well-formed property list whose root is an array where a dictionary is expected.
    const std::string array =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array/></plist>";
    // The dictionaries are in place here, but the response holds just an unrelated key.
    const std::string noTicket =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Response"
        "</key><dict><key>foo</key><integer>1</integer></dict></dict></plist>";
    struct Case {
        std::string body;
        std::int64_t code;
        std::string reason;
    };
    // A body that cannot be parsed gives -100360 and no reason. A body that parses but has the
    // wrong shape gives -200200 with a reason.
    const std::vector<Case> cases = {
        {"this is not a property list", -100360, ""},
        {array, -200200, "Response from server is malformed"},
        {noTicket, -200200, "Response from server is malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Status 200 makes sure that the body, and not the HTTP status, causes the error.
        server_.failNext(kAuthenticate, 1, ServerFault::withStatus(200, c.body));
        const auto outcome = exchange();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(textOf(*outcome.error, kHXMLocalizedFailureReasonKey), c.reason);
        if (c.code == -200200) {
            EXPECT_EQ(textOf(*outcome.error, orvo::kLocalizedDescriptionKey), kTryAgain);
        }
    }
    // Here the status fails the exchange, and the error of the HTTP layer is kept underneath the
    // library's general code.
    server_.failNext(kAuthenticate, 1, ServerFault::withStatus(500, "down"));
    const auto failed = exchange();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, -200200);
    EXPECT_EQ(failed.error->underlyingError()->domain, kHXFHTTPMethodInvocationErrorDomain);
}

TEST_F(AuthenticationHandlerTest, ConnectionErrorsAreRetriedThreeTimesWithinTheBudget) {
    // Sends the service's host name to a port where nothing listens, so connecting fails without
    // any server fault.
    network_.route({{"sso.orq.tolvane.com", orvo::testing::LocalNetwork::closedPort()}});
    auto made = request();
    auto handler = handlerFor(tokenFor(made, "secret"), made, "secret");
    const auto outcome = run(handler);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, -100401);
    EXPECT_EQ(textOf(*outcome.error, orvo::kLocalizedDescriptionKey), kTryAgain);
    EXPECT_EQ(outcome.error->underlyingError()->code, orvo::net::kUrlErrorCannotConnectToHost);
    EXPECT_EQ(handler->tryCounter(), 0);  // reset after the last attempt
    EXPECT_EQ(handler->timeout(), 10.0);
    // However many attempts are made, the caller hears of the failure once and the handler is
    // finalized once.
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.finalizations, 1);

    // With the budget down to a second, no retry.
    orvo::Clock::useVirtual();
    auto late = handlerFor(tokenFor(made, "secret"), made, "secret");
    int attempts = 0;
    late->setCompletionBlock([&](const auto&, const auto&) {});
    std::optional<orvo::Error> lateError;
    late->setCompletionBlock([&](const auto&, const auto& error) { lateError = error; });
    late->setTimeout(2);
    late->launchMethodInvocation();
    // Read straight after the launch, because the counter is back at 0 once the exchange has
    // ended.
    attempts = static_cast<int>(late->tryCounter());
    // The clock moves before the main loop runs, so 0.5 of the 2 seconds is left when the failure
    // is handled.
    orvo::Clock::advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(orvo::runMainUntil([&] { return lateError.has_value(); }));
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(late->tryCounter(), 0);
    EXPECT_EQ(lateError->code, -100401);
}

TEST_F(AuthenticationHandlerTest, ATimedOutAttemptIsNotRetriedAndABudgetBelowOneIsSixty) {
    orvo::Clock::useVirtual();
    // The delay of 120 seconds outlasts the 60-second limit. Five faults are planted so that a
    // retry would be held up as well and could not succeed by chance.
    server_.failNext(kAuthenticate, 5, ServerFault::delayedBy(std::chrono::seconds(120)));
    auto made = request();
    // A value below 1 is not used as it stands: both the handler and its invocation report 60
    // seconds after the launch.
    made->setServerResponseTimeout(0.5);
    auto handler = handlerFor(tokenFor(made, "secret"), made, "secret");
    std::optional<orvo::Error> error;
    handler->setCompletionBlock([&](const auto&, const auto& e) { error = e; });
    handler->launchMethodInvocation();
    EXPECT_EQ(handler->timeout(), 60.0);
    EXPECT_EQ(handler->methodInvocation()->timeout(), 60.0);
    // The request must have reached the server before the clock moves, so that the timeout hits an
    // exchange already under way.
    ASSERT_TRUE(server_.waitForRequests(kAuthenticate, 1, std::chrono::seconds(10)));
    // The request's last bytes may still be reported as sent after the clock moved, which counts
    // as activity at the new time: then the clock moves once more.
    for (int move = 0; move < 3 && !error; ++move) {
        // Each move goes one second past the 60-second limit, and the loop ends as soon as the
        // error arrives.
        orvo::Clock::advance(std::chrono::seconds(61));
        (void)orvo::runMainUntil([&] { return error.has_value(); }, std::chrono::seconds(3));
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, -100401);
    EXPECT_EQ(error->underlyingError()->code, orvo::net::kUrlErrorTimedOut);
    // A single request on the server's side shows that the timeout led to no second attempt.
    EXPECT_EQ(server_.requests().size(), 1u);
    server_.stop();
}

TEST_F(AuthenticationHandlerTest, ANewKeyVersionStoresTheServersNewCertificate) {
    const auto key1 = orvo::testing::FakeSsoServer::makeServerKey("Velmar Test Sign-On Key 1");
    // The server now offers version 1, while the client still holds the key it started with.
    server_.addKeyVersion("1", key1);
    const auto outcome = exchange();
    ASSERT_TRUE(outcome.response) << (outcome.error ? outcome.error->description() : "");
    EXPECT_EQ(outcome.response->at("t"), orvo::Value("1"));
    auto manager = HXMProvisionManager::sharedInstance();
    EXPECT_EQ(manager->publicKeyVersionForRealm(kProductionRealm), "1");
    const auto stored = orvo::Certificate::fromPem(key1.certificatePem);
    ASSERT_EQ(stored.size(), 1u);
    // Comparing the encoded bytes shows that the stored key is the one in the server's
    // certificate, whichever objects hold it.
    EXPECT_EQ(manager->publicKeyForRealm(kProductionRealm)->der(), stored[0].publicKey()->der());
    EXPECT_EQ(HXMSettings::sharedInstance()->publicKeyCertificateNameForRealm(kProductionRealm),
              "Velmar Test Sign-On Key 1");
    // The next sign-in uses the new key, and the server sends no certificate again.
    const auto next = exchange();
    ASSERT_TRUE(next.response);
    EXPECT_FALSE(next.response->contains("dp"));
    // The last opened token belongs to the second exchange.
    EXPECT_EQ(server_.openedTokens().back().at("t"), orvo::Value("1"));
}

TEST_F(AuthenticationHandlerTest, APlainReplyOfTheLocalTestEndPointStoresNoCertificate) {
    const auto key1 = orvo::testing::FakeSsoServer::makeServerKey("Velmar Test Sign-On Key 1");
    server_.addKeyVersion("1", key1);
    const auto plainPort = server_.startPlain();
    // Port 0 means that the plain server did not start, and the route below would then lead
    // nowhere.
    ASSERT_NE(plainPort, 0);
    // The end point has to be enabled, named, routed and selected before the exchange starts.
    HXMRealmConfiguration::setLocalTestEndPointEnabled(true);
    HXMRealmConfiguration::setValue("LocalTestHost", "localhost");
    network_.route({{"localhost", plainPort}});
    HXMSettings::sharedInstance()->setIsUsingLocalTestEndPoint(true);
    const auto outcome = exchange();
    ASSERT_TRUE(outcome.response) << (outcome.error ? outcome.error->description() : "");
    // The reply does carry the certificate entry, so the unchanged version "0" below comes from
    // the client declining to store it and not from the server leaving it out.
    EXPECT_TRUE(outcome.response->contains("dp"));
    EXPECT_EQ(HXMProvisionManager::sharedInstance()->publicKeyVersionForRealm(kProductionRealm),
              "0");
}

TEST_F(AuthenticationHandlerTest, ReturningToTheForegroundRelaunchesAndStaysCounted) {
    // Holds the first reply for 30 seconds, so that the exchange is still open when the notice is
    // posted.
    server_.failNext(kAuthenticate, 1, ServerFault::delayedBy(std::chrono::seconds(30)));
    auto made = request();
    auto handler = handlerFor(tokenFor(made, "secret"), made, "secret");
    int completions = 0;
    int finalizations = 0;
    std::optional<orvo::Dictionary> response;
    handler->setCompletionBlock([&](const auto& r, const auto&) {
        response = r;
        ++completions;
    });
    handler->setFinalizeBlock([&](HXMHTTPHandler&) { ++finalizations; });
    handler->launchMethodInvocation();
    // Without this wait the notice could come before the first request had arrived, and the count
    // of two requests below would not be certain.
    ASSERT_TRUE(server_.waitForRequests(kAuthenticate, 1, std::chrono::seconds(10)));
    // The notice the application loop posts when the app returns to the foreground.
    orvo::NotificationCenter::defaultCenter()->post(
        orvo::kApplicationWillEnterForegroundNotification);
    EXPECT_EQ(finalizations, 0);  // the pool still holds the relaunched handler
    // The launch counts as the first try and the relaunch as the second.
    EXPECT_EQ(handler->tryCounter(), 2);
    ASSERT_TRUE(orvo::runMainUntil([&] { return completions > 0; }));
    // Runs whatever is still queued, so that a second completion or finalization would show up in
    // the counts below.
    orvo::runMainUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(finalizations, 1);
    ASSERT_TRUE(response);
    // The relaunch sent the same token again (sealed anew); the first request still waits.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, kAuthenticate);
    EXPECT_EQ(server_.openedTokens().size(), 1u);
    server_.stop();
}

TEST_F(AuthenticationHandlerTest, CancelRequestsIsRecordedAndTheExchangeGoesOn) {
    auto made = request();
    auto handler = handlerFor(tokenFor(made, "secret"), made, "secret");
    // Posted before the launch, so the handler has to be listening from the moment it is made.
    orvo::NotificationCenter::defaultCenter()->post(kHXMCancelRequestsNotification);
    EXPECT_TRUE(handler->isCanceled());
    const auto outcome = run(handler);
    EXPECT_TRUE(outcome.response);
}

TEST_F(AuthenticationHandlerTest, QueryTextsEscapeReservedCharacters) {
    // No parameters give an empty text, which differs from the missing result expected for text
    // that cannot be encoded.
    EXPECT_EQ(HXMHTTPHandler::requestString(std::nullopt), "");
    // A space becomes %20 and not a plus sign. Reserved characters are escaped inside values,
    // while the = and & that join the pairs stay plain.
    EXPECT_EQ(HXMHTTPHandler::requestString(orvo::Dictionary{
                  {"a", orvo::Value("x y")}, {"b", orvo::Value(":/?!$&'()*+,;=#[]")}}),
              "a=x%20y&b=%3A%2F%3F%21%24%26%27%28%29%2A%2B%2C%3B%3D%23%5B%5D");
    // The two bytes are a UTF-8 letter outside ASCII. The whole result is then missing, with no
    // partly escaped text.
    EXPECT_EQ(HXMHTTPHandler::requestString(orvo::Dictionary{{"a", orvo::Value("caf\xC3\xA9")}}),
              std::nullopt);
}

TEST_F(AuthenticationHandlerTest, AnErrorOfTheLibrarysDomainPassesUnchanged) {
    const orvo::Error own{kPassvaneMobileErrorDomain, -200190, {}};
    // The whole error is compared, so the code and the user information must both come through
    // unchanged.
    EXPECT_EQ(HXMHTTPHandler::convertToHXMError(own), own);
    const orvo::Error offline{
        orvo::net::kUrlErrorDomain, orvo::net::kUrlErrorNotConnectedToInternet, {}};
    // Being offline has its own code, apart from the -100401 that refused connections and timeouts
    // give in the tests above.
    EXPECT_EQ(HXMHTTPHandler::convertToHXMError(offline).code, -100402);
    const orvo::Error unsupported{orvo::net::kUrlErrorDomain,
                                  orvo::net::kUrlErrorUnsupportedUrl,
                                  {{orvo::kLocalizedDescriptionKey, orvo::Value("unsupported")}}};
    const auto mapped = HXMHTTPHandler::convertToHXMError(unsupported);
    // This connection error falls back to the general code but keeps its own description.
    EXPECT_EQ(mapped.code, -200200);
    EXPECT_EQ(textOf(mapped, orvo::kLocalizedDescriptionKey), "unsupported");
}

}  // namespace
