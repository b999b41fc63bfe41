/*
 * Drives the process-wide activity indicator through its static calls and compares what a
 * recording delegate and a notification observer receive. Starts and ends change the counter at
 * once, while their reports wait on the main queue, so a test makes its calls first, checks the
 * counter state, then runs the main loop and compares the ordered events. Because the indicator
 * and its delegate are shared by all tests in the process, the fixture resets both before and
 * after each one. The last test runs in a child process, where the warning about a missing
 * delegate has not been given yet.
 */
#include "sync/QVKNetworkActivityIndicator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "testing/support/DeviceSandbox.h"

namespace {

// What the indicator reports, in order: "show", "hide" and "burst-end" (the notification); also
// whether each delegate call ran on the main thread.
class Screens : public QVKNetworkActivityDelegate {
public:
    void showNetworkActivityIndicator() override { record("show"); }
    void hideNetworkActivityIndicator() override { record("hide"); }
    void record(const std::string& event) {
        events.push_back(event);
        // Once one event arrives off the main queue this stays false. The notification observer
        // also goes through record(), so it is covered too.
        allOnMain = allOnMain && orvo::Queue::main()->isCurrent();
    }

    // Plain vector without a lock: the reports arrive on the main thread, which is also the thread
    // that reads it.
    std::vector<std::string> events;
    bool allOnMain = true;
};

class NetworkActivityIndicatorTest : public ::testing::Test {
protected:
    // The order matters. The counter is reset and the queue drained while no delegate is set and
    // no observer is registered, so reports left from an earlier test cannot land in this test's
    // events.
    NetworkActivityIndicatorTest() {
        QVKNetworkActivityIndicator::setDelegate(nullptr);
        QVKNetworkActivityIndicator::sharedManager().setActivityCounter(0);
        orvo::runMainUntilIdle();
        QVKNetworkActivityIndicator::setDelegate(screens_);
        burstEnd_ = orvo::NotificationCenter::defaultCenter()->addObserver(
            QVKNetworkActivityBurstDidEnd, nullptr, nullptr,
            [this](const orvo::Notification&) { screens_->record("burst-end"); });
    }
    // Drains the queue while screens_ and the observer still exist, since the observer's block
    // reaches screens_ through this. Only then is the shared delegate cleared.
    ~NetworkActivityIndicatorTest() override {
        QVKNetworkActivityIndicator::sharedManager().setActivityCounter(0);
        orvo::runMainUntilIdle();
        QVKNetworkActivityIndicator::setDelegate(nullptr);
    }

    std::shared_ptr<Screens> screens_ = std::make_shared<Screens>();
    orvo::ObserverToken burstEnd_;
};

struct Step {
    enum Kind { start, end } kind;
};

// One call sequence and the reports it must give. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct SequenceCase {
    std::string name;
    std::vector<Step::Kind> steps;
    std::vector<std::string> reported;
    bool activeAfter;

    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class ActivitySequenceTest : public NetworkActivityIndicatorTest,
                             public ::testing::WithParamInterface<SequenceCase> {};

// Each start reports "show", even when already active; an end reports "hide" and "burst-end" only
// if it leaves the counter at 0. With start, start, end, end the counter goes 1, 2, 1, 0, so the
// third call reports nothing.
TEST_P(ActivitySequenceTest, ReportsEveryChangeOnTheMainQueueInOrder) {
    for (const auto step : GetParam().steps) {
        if (step == Step::start) {
            QVKNetworkActivityIndicator::startActivity();
        } else {
            QVKNetworkActivityIndicator::endActivity();
        }
    }
    EXPECT_TRUE(screens_->events.empty()) << "nothing is reported before the main queue runs";
    // The counter is read here before the queue runs, so activity is known at once even though the
    // reports are still pending.
    EXPECT_EQ(QVKNetworkActivityIndicator::isActive(), GetParam().activeAfter);
    orvo::runMainUntilIdle();
    EXPECT_EQ(screens_->events, GetParam().reported);
    EXPECT_TRUE(screens_->allOnMain);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ActivitySequenceTest,
    ::testing::Values(
        SequenceCase{"OneRequest", {Step::start, Step::end}, {"show", "hide", "burst-end"}, false},
        SequenceCase{"TwoOverlappingRequests",
                     {Step::start, Step::start, Step::end, Step::end},
                     {"show", "show", "show", "hide", "burst-end"},
                     false},
        SequenceCase{
            "StillRunning", {Step::start, Step::start, Step::end}, {"show", "show", "show"}, true},
        // An end without a start keeps the counter at 0, so the next start shows again.
        SequenceCase{
            "EndWithoutStart", {Step::end, Step::start}, {"hide", "burst-end", "show"}, true},
        SequenceCase{"EndsBeyondStarts",
                     {Step::start, Step::end, Step::end, Step::end, Step::start, Step::end},
                     {"show", "hide", "burst-end", "hide", "burst-end", "hide", "burst-end", "show",
                      "hide", "burst-end"},
                     false}),
    [](const auto& info) { return info.param.name; });

// Both routes to a negative count are clamped: an end at 0 and a direct set to -5. The following
// start therefore gives 1, not -4, and counts as active.
TEST_F(NetworkActivityIndicatorTest, CounterNeverGoesBelowZero) {
    auto& indicator = QVKNetworkActivityIndicator::sharedManager();
    QVKNetworkActivityIndicator::endActivity();
    QVKNetworkActivityIndicator::endActivity();
    EXPECT_EQ(indicator.activityCounter(), 0);
    indicator.setActivityCounter(-5);
    EXPECT_EQ(indicator.activityCounter(), 0);
    QVKNetworkActivityIndicator::startActivity();
    EXPECT_EQ(indicator.activityCounter(), 1);
    EXPECT_TRUE(QVKNetworkActivityIndicator::isActive());
}

// The first "hide" comes synchronously, ahead of the two queued "show" reports. The queued "hide"
// after them is what leaves the indicator hidden in the end; without it the late "show" reports
// would win.
TEST_F(NetworkActivityIndicatorTest, EndAllActivityHidesAtOnceAndAgainFromTheQueue) {
    QVKNetworkActivityIndicator::startActivity();
    QVKNetworkActivityIndicator::startActivity();
    QVKNetworkActivityIndicator::endAllActivity();
    EXPECT_EQ(screens_->events, std::vector<std::string>{"hide"});
    EXPECT_FALSE(QVKNetworkActivityIndicator::isActive());
    orvo::runMainUntilIdle();
    EXPECT_EQ(screens_->events,
              (std::vector<std::string>{"hide", "show", "show", "hide", "burst-end"}));
}

// The observer belongs to the fixture and not to the delegate, so it still records into screens_
// after the delegate is removed.
TEST_F(NetworkActivityIndicatorTest, BurstEndIsPostedWithoutADelegate) {
    QVKNetworkActivityIndicator::setDelegate(nullptr);
    QVKNetworkActivityIndicator::startActivity();
    QVKNetworkActivityIndicator::endActivity();
    orvo::runMainUntilIdle();
    EXPECT_EQ(screens_->events, std::vector<std::string>{"burst-end"});
}

// The first start of a process without a delegate warns once; the child is a fresh process, as
// the check is made only once per process.
TEST(NetworkActivityIndicatorWarningTest, FirstStartWithoutDelegateWarnsOnce) {
    // The threadsafe style starts the test binary anew for the child. A plain fork would inherit
    // the once-per-process check from tests that have already started activity.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The matcher sees only stderr, so stdout is redirected there to place the marker line among
    // the warnings. The closing $ right after the marker proves that the later starts print
    // nothing. The explicit flush is needed because _Exit need not write out buffered output.
    EXPECT_EXIT(
        {
            DeviceSandbox sandbox;
            // The level holds for this process even if its file could not be written.
            (void)orvo::UserDefaults::standard()->set(kQVKLogLevelKey, 4);
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            QVKNetworkActivityIndicator::startActivity();
            std::printf("later starts:\n");
            QVKNetworkActivityIndicator::startActivity();
            QVKNetworkActivityIndicator::endActivity();
            QVKNetworkActivityIndicator::startActivity();
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "QVK: [^\n]* - No QVKNetworkActivityDelegate set\nlater starts:\n$");
}

}  // namespace
