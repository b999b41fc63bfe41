/*
 * Login, start-up and logout are run against a simulated portal, and the tests compare what the
 * manager reports with what is left on the device: state, flags, stored users, device tokens and
 * defaults. Most tests first create an earlier state, then arrange a failure, and then start the
 * login. That order matters, because the preparation logs in itself and would use up a failure set
 * too early. Work handed to runAfterLogin() is held until a login succeeds or a background
 * start-up fails, and it receives the resulting state.
 */
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "sync/QVKLoginManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "sync/QVKDeviceToken.h"
#include "sync/QVKPortalError.h"
#include "sync/tests/LoginTestbed.h"
#include "testing/servers/ServerFault.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using logintest::Awaited;
using logintest::Events;
using logintest::kOther;
using logintest::kTester;
using orvo::testing::ServerFault;

using Users = std::vector<std::pair<std::int64_t, std::string>>;

// Asks the token store directly and not the manager, so a test sees what was really kept. No value
// means that the participant has no token.
std::optional<std::string> storedToken(std::int64_t participantID) {
    return QVKDeviceToken::fetchDeviceTokenForParticipantID(orvo::Value(participantID));
}

std::shared_ptr<orvo::UserDefaults> defaults() {
    return orvo::UserDefaults::standard();
}

class LoginManagerTest : public logintest::LoginTest {
protected:
    // "tester" logged in once with a ticket and accepted the current legal terms; then the app
    // starts again, so the next start-up logs in with the stored device token.
    void prepareAutomaticLogin() {
        // A failed ASSERT leaves this helper but not the test that called it, so the failure is
        // recorded here and the test goes on with its own checks.
        ASSERT_EQ(logInWithTicket("tester"), std::make_pair(true, QVKLoginFlags::none));
        // Without this key the next start-up also asks for the legal terms, which would add an
        // option to the results the callers expect.
        ASSERT_THAT(defaults()->set(kQVKAgreedLegalVersionKey, 5), IsOk());
        relaunch();
    }
};

// How the automatic login is made to fail.
enum class Breakage {
    none,
    notAParticipant,
    outdatedVersion,
    closedPort,
    wrongCertificate,
    revokedToken
};

struct StartupCase {
    std::string name;
    Breakage breakage;
    QVKLoginFlags flags;
    QVKStartupOptions options;
    // Whether the login still counts as pending once start-up has reported its result. It is true
    // where the login screen is needed but no flag explains why.
    bool pendingAfter;
    QVKLoginState stateAfter;

    friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }
};

class InteractiveStartupTest : public LoginManagerTest,
                               public ::testing::WithParamInterface<StartupCase> {
protected:
    // Call it after prepareAutomaticLogin(). That helper needs a working portal for its ticket
    // login and relaunches the app before the failure is set up.
    void breakLogin(Breakage breakage) {
        switch (breakage) {
            case Breakage::none:
                break;
            case Breakage::notAParticipant:
                // Replaces one reply to the token login with status 403 and an error entry of code
                // 10, which the manager is expected to turn into notAParticipant.
                portal_.failNext("/zq/login/with_token", 1,
                                 ServerFault::withErrorEntry(10, "Not one", 403));
                break;
            case Breakage::outdatedVersion:
                portal_.setMinimumAppVersion("2.0");
                break;
            case Breakage::closedPort:
                routePortalTo(orvo::testing::LocalNetwork::closedPort());
                break;
            case Breakage::wrongCertificate:
                // A server whose certificate names another host: the TLS handshake fails.
                impostor_ = std::make_unique<orvo::testing::HttpsServer>(
                    network_.authority(), std::vector<std::string>{"elsewhere.test"});
                routePortalTo(impostor_->start());
                break;
            case Breakage::revokedToken:
                // Happens on the portal's side, so the app still tries its stored token and learns
                // of the refusal from the reply.
                portal_.revokeDeviceTokens();
                break;
        }
    }

    // A member and not a local, because the server must keep running after breakLogin() returns,
    // until the login has tried to reach it.
    std::unique_ptr<orvo::testing::HttpsServer> impostor_;
};

TEST_P(InteractiveStartupTest, AutomaticLoginWithTheStoredDeviceToken) {
    prepareAutomaticLogin();
    breakLogin(GetParam().breakage);

    // Flags and options are compared as one pair, so an unexpected login screen fails the case
    // just as a wrong flag does.
    EXPECT_EQ(interactiveStartup(), std::make_pair(GetParam().flags, GetParam().options));

    EXPECT_EQ(manager()->loginPending(), GetParam().pendingAfter);
    EXPECT_EQ(manager()->loginState(), GetParam().stateAfter);
    const auto user = data()->currentUser();
    EXPECT_EQ(user != nullptr, GetParam().stateAfter == QVKLoginState::loggedIn);
    // Holds for the failing cases too: the user stored by the preparation survives a failed
    // automatic login.
    EXPECT_EQ(storedUsers(), (Users{{kTester, "tester"}}));
}

constexpr auto kLoginScreen = QVKStartupOptions::loginScreen;
constexpr auto kNoFlags = QVKLoginFlags::none;

// Failures with a flag end the login, so nothing is pending after them. The wrong certificate and
// the revoked token have no flag of their own; there the login stays pending for the login screen.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, InteractiveStartupTest,
    ::testing::Values(
        StartupCase{"Success", Breakage::none, kNoFlags, QVKStartupOptions::none, false,
                    QVKLoginState::loggedIn},
        StartupCase{"NotAParticipant", Breakage::notAParticipant, QVKLoginFlags::notAParticipant,
                    kLoginScreen, false, QVKLoginState::loggedOut},
        StartupCase{"OutdatedVersion", Breakage::outdatedVersion, QVKLoginFlags::outdatedVersion,
                    kLoginScreen, false, QVKLoginState::loggedOut},
        StartupCase{"ConnectionFailure", Breakage::closedPort, QVKLoginFlags::connectionFailure,
                    kLoginScreen, false, QVKLoginState::loggedOut},
        StartupCase{"TransportErrorWithoutFlag", Breakage::wrongCertificate, kNoFlags, kLoginScreen,
                    true, QVKLoginState::loggedOut},
        StartupCase{"RevokedToken", Breakage::revokedToken, kNoFlags, kLoginScreen, true,
                    QVKLoginState::loggedOut}),
    [](const auto& info) { return info.param.name; });

TEST_F(LoginManagerTest, OlderLegalTermsAskForThemEvenAfterASuccessfulLogin) {
    prepareAutomaticLogin();
    // Done after the relaunch in the preparation, so the device token is still there and just the
    // agreement is missing. The result is a login that succeeds and yet asks for the terms,
    // without the login screen.
    ASSERT_THAT(defaults()->remove(kQVKAgreedLegalVersionKey), IsOk());
    // Set to true so that the last check can show that asking for the terms clears it again.
    ASSERT_THAT(defaults()->set(kQVKSuppressPrivacyNoticeKey, true), IsOk());

    EXPECT_EQ(interactiveStartup(), std::make_pair(kNoFlags, QVKStartupOptions::legalTerms));

    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedIn);
    EXPECT_FALSE(defaults()->boolean(kQVKSuppressPrivacyNoticeKey));
}

TEST_F(LoginManagerTest, WithoutAStoredUserTheLoginScreenIsNeeded) {
    Awaited<std::pair<bool, std::optional<orvo::Error>>> automatic;
    manager()->autoLoginWithCompletion(
        [automatic](bool success, const std::optional<orvo::Error>& error) {
            automatic.set({success, error});
        });
    const auto outcome = automatic.get();
    // The outer optional says whether the block ran at all; the success value and the optional
    // error inside it are looked at afterwards.
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->first);
    EXPECT_FALSE(outcome->second) << "a missing user is no error";

    // Two options are combined here: there is no user to log in with, and no agreed version of the
    // terms has been stored either.
    EXPECT_EQ(interactiveStartup(),
              std::make_pair(kNoFlags, kLoginScreen | QVKStartupOptions::legalTerms));
    EXPECT_TRUE(manager()->loginPending()) << "the login screen takes over";
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_TRUE(portal_.requests().empty()) << "nothing to send without a device token";
}

struct TicketCase {
    std::string name;
    std::optional<ServerFault> reply;  // none: the portal's own reply
    bool success;
    QVKLoginFlags flags;
    // Its meaning depends on success. In a failing case no value means that no token may be kept;
    // in a successful one it means that the portal chose the token and the test has to look it up.
    std::optional<std::string> token;  // the device token kept for the participant

    friend void PrintTo(const TicketCase& c, std::ostream* os) { *os << c.name; }
};

class TicketLoginTest : public LoginManagerTest,
                        public ::testing::WithParamInterface<TicketCase> {};

TEST_P(TicketLoginTest, KeepsTheDeviceTokenAndTheUserOfAGoodReply) {
    if (GetParam().reply) {
        // Replaces a single reply, so the portal answers normally again after this login.
        portal_.failNext("/zq/login/with_jx", 1, *GetParam().reply);
    }

    EXPECT_EQ(logInWithTicket("tester"), std::make_pair(GetParam().success, GetParam().flags));

    EXPECT_FALSE(manager()->loginPending());
    std::optional<std::string> expectedToken = GetParam().token;
    // "ParticipantAsNumber" takes this path: the portal made up the token, so the one it issued is
    // read back as the expected value. "ParticipantAsText" skips it, because its reply already
    // names "dt-text".
    if (GetParam().success && !expectedToken) {
        ASSERT_EQ(portal_.deviceTokens().size(), 1u);
        expectedToken = portal_.deviceTokens().begin()->first;
    }
    EXPECT_EQ(storedToken(kTester), expectedToken);
    if (GetParam().success) {
        EXPECT_EQ(defaults()->string(kQVKLastSuccessfulLoginKey), "tester");
        EXPECT_EQ(storedUsers(), (Users{{kTester, "tester"}}));
        EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedIn);
        ASSERT_NE(data()->currentUser(), nullptr);
    } else {
        // A failed login must not leave traces: no last login, no user and, by the token check
        // above, no token.
        EXPECT_FALSE(defaults()->string(kQVKLastSuccessfulLoginKey));
        EXPECT_TRUE(storedUsers().empty()) << "no user without a participant id";
        EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
        EXPECT_EQ(data()->currentUser(), nullptr);
    }
}

// The participant may arrive as the number 42 or as the text "42", and both end up under kTester.
// A reply with status 200 that lacks the token or the participant, or has null for one, counts as
// notAParticipant. The last row has two error entries, 28 and 10, and shows that their flags are
// combined and the first doesn't hide the second.
INSTANTIATE_TEST_SUITE_P(
    Replies, TicketLoginTest,
    ::testing::Values(
        TicketCase{"ParticipantAsNumber", std::nullopt, true, kNoFlags, std::nullopt},
        TicketCase{"ParticipantAsText",
                   ServerFault::withStatus(200, R"({"token": "dt-text", "participant_id": "42"})"),
                   true, kNoFlags, "dt-text"},
        TicketCase{"MissingToken", ServerFault::withStatus(200, R"({"participant_id": 42})"), false,
                   QVKLoginFlags::notAParticipant, std::nullopt},
        TicketCase{"NullToken",
                   ServerFault::withStatus(200, R"({"token": null, "participant_id": 42})"), false,
                   QVKLoginFlags::notAParticipant, std::nullopt},
        TicketCase{"MissingParticipant", ServerFault::withStatus(200, R"({"token": "dt-x"})"),
                   false, QVKLoginFlags::notAParticipant, std::nullopt},
        TicketCase{"NullParticipant",
                   ServerFault::withStatus(200, R"({"token": "dt-x", "participant_id": null})"),
                   false, QVKLoginFlags::notAParticipant, std::nullopt},
        TicketCase{"OutdatedAndNotAParticipant",
                   ServerFault::withStatus(400, R"({"errors": [{"code": 28, "message": "old"},
                                                               {"code": 10, "message": "no"}]})"),
                   false, QVKLoginFlags::outdatedVersion | QVKLoginFlags::notAParticipant,
                   std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A participant that cannot be stored (a full disk) is a failed login: no current user, no
// announcement, no logged-in state, and for a single-sign-on login no device token kept.
TEST_F(LoginManagerTest, AParticipantThatCannotBeStoredIsAFailedLogin) {
    Events announced;
    auto observer = data()->notificationCenter()->addObserver(
        QVKUserDidLogIn, nullptr, nullptr,
        [&](const orvo::Notification&) { announced.add("logged in"); });
    // Makes the next save fail, which is the one that should store the participant. The portal's
    // reply is good, so the failure comes from the store alone and no flag is expected.
    data()->persistentStoreCoordinator()->failNthSave(1);
    EXPECT_EQ(logInWithTicket("tester"), std::make_pair(false, kNoFlags));
    EXPECT_EQ(data()->currentUser(), nullptr);
    EXPECT_TRUE(storedUsers().empty());
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_FALSE(storedToken(kTester));
    EXPECT_FALSE(defaults()->string(kQVKLastSuccessfulLoginKey));
    EXPECT_TRUE(announced.list().empty());

    prepareAutomaticLogin();
    // Set again after the preparation, whose own login has to save successfully. Because that
    // login stored the agreement, the login screen is the sole option expected below.
    data()->persistentStoreCoordinator()->failNthSave(1);
    EXPECT_EQ(interactiveStartup(), std::make_pair(kNoFlags, kLoginScreen));
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_EQ(data()->currentUser(), nullptr);
    EXPECT_EQ(storedUsers(), (Users{{kTester, "tester"}})) << "the stored user is kept";
}

TEST_F(LoginManagerTest, LoginIsAnnouncedBeforeTheLoggedInStateAndLeavesOneUser) {
    std::vector<QVKLoginState> statesSeen;
    auto observer = data()->notificationCenter()->addObserver(
        QVKUserDidLogIn, nullptr, nullptr, [&](const orvo::Notification&) {
            // Recorded inside the observer to catch the state at the moment of the announcement.
            // It is still loggedOut, so an observer that needs the logged-in state can't read it
            // from the manager here.
            statesSeen.push_back(manager()->loginState());
            EXPECT_NE(data()->currentUser(), nullptr) << "the current user is set first";
        });

    ASSERT_TRUE(logInWithTicket("tester").first);
    EXPECT_EQ(statesSeen, std::vector<QVKLoginState>{QVKLoginState::loggedOut});
    // Logging in as a second participant replaces the first in the store, which is why the list
    // below has a single entry.
    ASSERT_TRUE(logInWithTicket("other").first);

    EXPECT_EQ(storedUsers(), (Users{{kOther, "other"}}));
    EXPECT_EQ(data()->currentUser()->ID(), kOther);
}

// Every task blocks until all of them have started, so they finish only when they run at once.
class Rendezvous {
public:
    // The number must match the tasks that will arrive. With 4 parties the first three wait and
    // the fourth releases them; with fewer tasks they would wait until the limit.
    explicit Rendezvous(int parties) : parties_(parties) {}
    // Returns false if the limit passes before enough tasks have arrived, so tasks run one after
    // another are reported and don't hang the test. The count isn't reset, so an object serves for
    // one meeting.
    bool arriveAndWait() {
        orvo::MutexLock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // The wait releases the mutex, which lets the other tasks enter and raise the count. The
        // condition is tested before the first sleep, so the last task to arrive passes straight
        // through.
        return changed_.wait_for(lock.native(), synctest::kLimit, [&]() ORVO_REQUIRES(mutex_) { return arrived_ >= parties_; });
    }
    int arrived() {
        orvo::MutexLock lock(mutex_);
        return arrived_;
    }

private:
    const int parties_;
    orvo::Mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_, as the tasks raise it from several threads while the test reads it.
    int arrived_ = 0;
};

TEST_F(LoginManagerTest, QueuedWorkRunsConcurrentlyOffTheMainQueueOnceLoggedIn) {
    constexpr int kTasks = 4;
    auto rendezvous = std::make_shared<Rendezvous>(kTasks);
    Events events;
    for (int i = 0; i < kTasks; ++i) {
        // The rendezvous is shared, so a task that runs late still finds it. The event log is
        // captured by reference, so the test has to wait for the tasks before it ends.
        manager()->runAfterLogin([rendezvous, &events](QVKLoginState state) {
            const bool together = rendezvous->arriveAndWait();
            const bool onMain = orvo::Queue::main()->isCurrent();
            // A task that met the others off the main queue logs "state 1". One that timed out
            // logs "state 1 alone", and one on the main queue adds " on main", so a wrong run is
            // visible in the compared list.
            events.add(orvo::formatString("state %@%s%s", static_cast<std::uint64_t>(state),
                                          together ? "" : " alone", onMain ? " on main" : ""));
        });
    }
    EXPECT_EQ(rendezvous->arrived(), 0) << "nobody is logged in yet";

    ASSERT_TRUE(logInWithTicket("tester").first);

    // Waits for kTasks events of this text, not just the first; comparing the list earlier could
    // miss tasks that are still finishing.
    events.await("state 1", kTasks);
    EXPECT_EQ(events.list(), std::vector<std::string>(kTasks, "state 1"));

    // Work added while someone is logged in needs no further login to run.
    manager()->runAfterLogin([&events](QVKLoginState state) {
        events.add(orvo::formatString("later %@", static_cast<std::uint64_t>(state)));
    });
    events.await("later 1");
}

TEST_F(LoginManagerTest, FailedBackgroundStartupRunsTheWaitingWorkWithState2) {
    Events events;
    manager()->runAfterLogin([&events](QVKLoginState state) {
        events.add(orvo::formatString("queued %@", static_cast<std::uint64_t>(state)));
    });

    Awaited<bool> started;
    // No user has logged in on this device, so there is nothing to log in with and the start-up
    // has to fail.
    manager()->backgroundStartupWithCompletion([started](bool success) { started.set(success); });

    // The result is an optional, and an empty one isn't equal to false. The check therefore also
    // fails if the block was never called.
    EXPECT_EQ(started.get(), false);
    EXPECT_FALSE(manager()->loginPending());
    EXPECT_EQ(manager()->loginState(), QVKLoginState::backgroundStartupFailed);
    events.await("queued 2");
    // The failed state lasts: work added later also runs, with state 2, and doesn't wait for a
    // login.
    manager()->runAfterLogin([&events](QVKLoginState state) {
        events.add(orvo::formatString("later %@", static_cast<std::uint64_t>(state)));
    });
    events.await("later 2");
}

TEST_F(LoginManagerTest, LogOutClearsTheCookiesAndTheCurrentParticipantsToken) {
    ASSERT_TRUE(logInWithTicket("tester").first);
    // A second token, stored without a login, to show that logging out removes the current
    // participant's token and leaves others alone.
    QVKDeviceToken::setDeviceToken("dt-other", orvo::Value(kOther));
    const orvo::Url portal = *QVKSharedConstants::fenlowURL();
    // Makes the later check meaningful: without cookies from the login, an empty store after
    // logging out would prove nothing.
    ASSERT_FALSE(orvo::net::CookieStore::shared()->cookiesForUrl(portal).empty());
    Events events;
    auto observer = data()->notificationCenter()->addObserver(
        QVKUserDidLogOut, nullptr, nullptr,
        [&events](const orvo::Notification& n) { events.add(n.name); });
    Events work;
    manager()->logOut();
    // Added after logging out, so it must stay queued. It is run by the login at the end of the
    // test, which also shows that the second logOut() doesn't discard it.
    manager()->runAfterLogin([&work](QVKLoginState state) {
        work.add(orvo::formatString("state %@", static_cast<std::uint64_t>(state)));
    });

    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_TRUE(orvo::net::CookieStore::shared()->cookiesForUrl(portal).empty());
    EXPECT_FALSE(storedToken(kTester));
    EXPECT_EQ(storedToken(kOther), "dt-other");
    EXPECT_EQ(data()->currentUser(), nullptr);
    EXPECT_EQ(events.list(), std::vector<std::string>{QVKUserDidLogOut});
    EXPECT_EQ(storedUsers(), (Users{{kTester, "tester"}})) << "the store keeps its data";
    EXPECT_EQ(defaults()->string(kQVKLastSuccessfulLoginKey), "tester");
    EXPECT_TRUE(work.list().empty()) << "queued work waits for the next login";

    // There is no current user now, so the manager can't pick out one token and removes the
    // remaining one of kOther as well.
    manager()->logOut();
    EXPECT_FALSE(storedToken(kOther)) << "without a current user every token goes";

    ASSERT_TRUE(logInWithTicket("tester").first);
    // Waiting here also keeps the log alive until the queued block, which refers to it, has
    // written its event.
    work.await("state 1");
}

}  // namespace
