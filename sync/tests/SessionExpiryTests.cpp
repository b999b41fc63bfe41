/*
 * Checks what happens to a portal request that meets an expired session: its error block is
 * called, the manager tries to log in again with the device token, and the request waits to be
 * replayed with the same blocks. Notifications and block calls go into one list of events, so
 * their order can be compared. Where a replay has to be dropped, a sentinel held by the blocks
 * shows that they were released. The parameterized test at the end lets the re-login fail and
 * looks at which participant's next login still runs the replay.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/StringFormat.h"
#include "sync/QVKDeviceToken.h"
#include "sync/QVKLoginManager.h"
#include "sync/QVKPortalError.h"
#include "sync/tests/LoginTestbed.h"
#include "testing/servers/ServerFault.h"

namespace {

using logintest::Awaited;
using logintest::awaitOnMain;
using logintest::Events;
using logintest::kTester;
using orvo::testing::ServerFault;

constexpr const char* kProjectsPath = "/zq/feedback/projects.json";

// Counts by path whatever the method or the answer, so a request refused with 401 and its replay
// make 2.
std::size_t requestsFor(const orvo::testing::FakePortal& portal, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : portal.requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

class SessionExpiryTest : public logintest::LoginTest {
protected:
    SessionExpiryTest() {
        // Session expiry is posted to the default centre and logins to the data manager's own, so
        // both are observed and written to the same list.
        invalidations_ = orvo::NotificationCenter::defaultCenter()->addObserver(
            QVKSessionDidBecomeInvalidNotification, nullptr, nullptr,
            [this](const orvo::Notification&) { events_.add("session invalid"); });
        logIns_ = data()->notificationCenter()->addObserver(
            "", nullptr, nullptr, [this](const orvo::Notification& n) { events_.add(n.name); });
    }

    // Asks for the project list; the blocks record "success" and "error <code>" and hold the
    // sentinel, so that it goes when nothing can call them any more.
    void requestProjects(const std::shared_ptr<int>& sentinel = std::make_shared<int>()) {
        data()->api()->updateProjectsWithSuccess(
            [this, sentinel](const QVKObjectSet<QVKProject>&) { events_.add("success"); },
            [this, sentinel](const orvo::Error& error) {
                events_.add(orvo::formatString("error %@", error.code));
            });
    }

    // Declared before the two tokens and therefore destroyed after them, since the observers they
    // stand for write into this list.
    Events events_;
    orvo::ObserverToken invalidations_;
    orvo::ObserverToken logIns_;
};

TEST_F(SessionExpiryTest, ExpiredSessionLogsInAgainAndReplaysTheRequestWithItsBlocks) {
    ASSERT_TRUE(logInWithTicket("tester").first);
    portal_.expireSessions();

    requestProjects();
    events_.await("success");

    // One request calls both of its blocks: the error block when the 401 arrives, then, after the
    // automatic re-login, the success block from the replay.
    EXPECT_EQ(events_.list(), (std::vector<std::string>{QVKUserDidLogIn, "session invalid",
                                                        "error 401", QVKUserDidLogIn, "success"}));
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedIn);
    EXPECT_FALSE(manager()->loginPending());
    EXPECT_EQ(requestsFor(portal_, "/zq/login/with_token"), 1u) << "the re-login is automatic";
    EXPECT_EQ(requestsFor(portal_, kProjectsPath), 2u);
}

TEST_F(SessionExpiryTest, EachExpiredEntryStartsItsOwnReLoginAndReplay) {
    ASSERT_TRUE(logInWithTicket("tester").first);
    // One refused request carries two entries with code 16. The error block runs once, but each
    // entry brings a re-login and a replay: 1 + 2 = 3 logins and 1 + 2 = 3 project requests.
    portal_.failNext(kProjectsPath, 1,
                     ServerFault::withStatus(401, R"({"errors": [{"code": 16, "message": "a"},
                                                                 {"code": 16, "message": "b"}]})"));

    requestProjects();
    events_.await("success", 2);
    events_.await(QVKUserDidLogIn, 3);  // the first login and both re-logins

    EXPECT_EQ(events_.countOf("session invalid"), 2u);
    EXPECT_EQ(events_.countOf("error 401"), 1u);
    EXPECT_EQ(requestsFor(portal_, "/zq/login/with_token"), 2u);
    EXPECT_EQ(requestsFor(portal_, kProjectsPath), 3u);
}

TEST_F(SessionExpiryTest, ReplayThatRunsAfterAFailedBackgroundStartupIsDropped) {
    auto sentinel = std::make_shared<int>();
    std::weak_ptr<int> blocks = sentinel;
    // The exchange gives up the test's own reference, so only the blocks keep the sentinel alive
    // and the weak pointer expires once they are gone.
    requestProjects(std::exchange(sentinel, nullptr));  // no session yet: code 16
    events_.await(QVKUserDidLogOut);                    // no stored user: the re-login fails

    Awaited<bool> started;
    manager()->backgroundStartupWithCompletion([started](bool success) { started.set(success); });
    EXPECT_EQ(started.get(), false);
    awaitOnMain([&] { return blocks.expired(); });

    EXPECT_EQ(manager()->loginState(), QVKLoginState::backgroundStartupFailed);
    EXPECT_EQ(events_.countOf("error 401"), 1u);
    EXPECT_FALSE(events_.contains("success"));
    EXPECT_EQ(requestsFor(portal_, kProjectsPath), 1u) << "the replay sends nothing";
}

struct NextLoginCase {
    std::string name;
    std::string username;
    // Whether the waiting request is sent again after this participant's login.
    bool replayed;

    friend void PrintTo(const NextLoginCase& c, std::ostream* os) { *os << c.name; }
};

class NextLoginTest : public SessionExpiryTest,
                      public ::testing::WithParamInterface<NextLoginCase> {};

TEST_P(NextLoginTest, FailedReLoginLogsOutAndKeepsTheReplayForTheSameParticipantOnly) {
    ASSERT_TRUE(logInWithTicket("tester").first);
    // Both calls are needed: the expired session makes the request fail, and the revoked token
    // makes the re-login fail too, which ends in a log-out.
    portal_.revokeDeviceTokens();
    portal_.expireSessions();
    auto sentinel = std::make_shared<int>();
    std::weak_ptr<int> blocks = sentinel;

    requestProjects(std::exchange(sentinel, nullptr));
    events_.await(QVKUserDidLogOut);

    EXPECT_EQ(data()->currentUser(), nullptr);
    EXPECT_EQ(manager()->loginState(), QVKLoginState::loggedOut);
    EXPECT_TRUE(QVKDeviceToken::fetchDeviceTokenForParticipantID(orvo::Value(kTester)))
        << "a failed re-login keeps the device token";
    // Queued while logged out and followed by another log-out, which must not discard it. Unlike
    // the replay, this block runs after the login of either participant.
    manager()->runAfterLogin([this](QVKLoginState state) {
        events_.add(orvo::formatString("queued after the log-out, state %@",
                                       static_cast<std::uint64_t>(state)));
    });
    manager()->logOut();

    ASSERT_TRUE(logInWithTicket(GetParam().username).first);

    events_.await("queued after the log-out, state 1");
    // The blocks are released in both cases, after the replay for the same participant and unused
    // for the other. Waiting for that makes the counts below final.
    awaitOnMain([&] { return blocks.expired(); });
    EXPECT_EQ(events_.contains("success"), GetParam().replayed);
    EXPECT_EQ(requestsFor(portal_, kProjectsPath), GetParam().replayed ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Participants, NextLoginTest,
                         ::testing::Values(NextLoginCase{"SameParticipant", "tester", true},
                                           NextLoginCase{"OtherParticipant", "other", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
