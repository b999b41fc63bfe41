/*
 * Exercises the static Clock in its virtual mode, where time moves through explicit advances, and
 * in its real mode, where it follows the system clock. The fixture switches the shared clock to
 * virtual time at 1000 seconds before a test and back to real time afterwards, so the mode does
 * not leak into the next one. Listeners added through the fixture are remembered by token and
 * removed in teardown. The last test uses no fixture and depends on real time being in force.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo {
namespace {

using namespace std::chrono_literals;

class VirtualClockTest : public testing::Test {
protected:
    void SetUp() override { Clock::useVirtual(Date(1000.0)); }
    void TearDown() override {
        // The listeners capture locals of the test body by reference, and those are gone by now,
        // so a listener left registered would touch dead variables on a later advance.
        for (std::uint64_t token : tokens_) {
            Clock::removeListener(token);
        }
        Clock::useReal();
    }

    void listen(Clock::Listener listener) { tokens_.push_back(Clock::addListener(listener)); }

    std::vector<std::uint64_t> tokens_;
};

TEST_F(VirtualClockTest, TimeStandsStillUntilAdvanced) {
    EXPECT_TRUE(Clock::isVirtual());
    Clock::Duration start = Clock::monotonic();
    EXPECT_EQ(Clock::wall(), Date(1000.0));
    EXPECT_EQ(Date::now(), Date(1000.0));
    EXPECT_EQ(Clock::monotonic(), start);

    Clock::advance(1500ms);
    EXPECT_EQ(Clock::wall(), Date(1001.5));
    EXPECT_EQ(Date::now(), Date(1001.5));
    EXPECT_EQ(Clock::monotonic(), start + 1500ms);
}

TEST_F(VirtualClockTest, UseVirtualAgainResetsTheWallButKeepsMonotonicGoingForward) {
    Clock::advance(10s);
    Clock::Duration before = Clock::monotonic();
    // The wall clock jumps back from 1010 to 50 here, while monotonic time must not, or durations
    // measured across the switch would turn negative.
    Clock::useVirtual(Date(50.0));
    EXPECT_EQ(Clock::wall(), Date(50.0));
    EXPECT_EQ(Clock::monotonic(), before);
}

TEST_F(VirtualClockTest, ListenersRunInOrderAfterTheTimeMoved) {
    std::vector<std::string> calls;
    listen(
        [&] { calls.push_back("first at " + std::to_string(Clock::wall().secondsSince1970())); });
    listen([&] { calls.push_back("second"); });
    Clock::advance(2s);
    EXPECT_EQ(calls, (std::vector<std::string>{"first at 1002.000000", "second"}));
}

TEST_F(VirtualClockTest, RemovedListenerIsNotCalled) {
    int kept = 0;
    int removed = 0;
    listen([&] { ++kept; });
    std::uint64_t token = Clock::addListener([&] { ++removed; });
    Clock::advance(1s);
    Clock::removeListener(token);
    Clock::advance(1s);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(removed, 1);
}

TEST_F(VirtualClockTest, ListenerMayUseTheClockItself) {
    int nestedCalls = 0;
    bool nested = false;
    // The inner advance calls this listener again, so the flag is what ends the recursion. The
    // outer advance moves the wall to 1001 and the inner one to 1002. The listener added in
    // between is called by one of the two rounds, hence a count of 1.
    listen([&] {
        if (!nested) {
            nested = true;
            listen([&] { ++nestedCalls; });
            Clock::advance(1s);  // would deadlock if listeners ran under the clock's lock
        }
    });
    Clock::advance(1s);
    EXPECT_EQ(Clock::wall(), Date(1002.0));
    EXPECT_EQ(nestedCalls, 1);
}

TEST(RealClockTest, FollowsTheSystemClockAndIgnoresAdvance) {
    ASSERT_FALSE(Clock::isVirtual());
    int calls = 0;
    std::uint64_t token = Clock::addListener([&] { ++calls; });
    auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    // Two system readings bracket the clock's own, with a millisecond of slack on either side.
    double before = seconds(std::chrono::system_clock::now());
    double wall = Clock::wall().secondsSince1970();
    double after = seconds(std::chrono::system_clock::now());
    Clock::Duration monotonic = Clock::monotonic();
    Clock::advance(1h);
    Clock::removeListener(token);

    EXPECT_GE(wall, before - 1e-3);
    EXPECT_LE(wall, after + 1e-3);
    EXPECT_LT(Clock::monotonic() - monotonic, 1h);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvo
