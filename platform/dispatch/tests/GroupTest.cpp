/*
 * Checks how a group counts enter(), leave() and async(), and the two ways to learn that it is
 * empty, notify() and wait(). Notifications go to the main queue, so they arrive only while the
 * test runs it. The timed wait needs a pump thread to move virtual time.
 */
#include "platform/dispatch/Group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/tests/ClockPump.h"
#include "platform/dispatch/tests/VirtualClockTest.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

using GroupTest = testing::VirtualClockTest;

TEST_F(GroupTest, NotifiesOnceEveryTaskHasFinished) {
    constexpr int kTasks = 4;
    Group group;
    // Tasks run on other threads and may outlive a failed test body, so they share ownership of
    // what they touch.
    auto release = std::make_shared<Semaphore>();
    auto finished = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < kTasks; ++i) {
        group.async(Queue::global(), [release, finished] {
            release->wait();
            ++*finished;
        });
    }
    // This extra entry keeps the group non-empty after all four tasks end, so the notification
    // hangs on leave() below.
    group.enter();
    bool notified = false;
    int finishedWhenNotified = 0;
    group.notify(Queue::main(), [&] {
        notified = true;
        finishedWhenNotified = *finished;
    });
    for (int i = 0; i < kTasks; ++i) {
        release->signal();
    }
    runMainUntilIdle();
    EXPECT_FALSE(notified);  // still entered by hand

    group.leave();
    EXPECT_TRUE(runMainUntil([&] { return notified; }));
    EXPECT_EQ(finishedWhenNotified, kTasks);
    EXPECT_TRUE(group.wait(0s));
}

TEST_F(GroupTest, NotifyOnAnEmptyGroupQueuesTheBlockAtOnce) {
    Group group;
    bool notified = false;
    group.notify(Queue::main(), [&] { notified = true; });
    runMainUntilIdle();
    EXPECT_TRUE(notified);
}

TEST_F(GroupTest, WaitTimesOutOnTheVirtualClockWhileATaskIsPending) {
    Group group;
    group.enter();
    auto began = Clock::monotonic();
    bool emptied = true;
    {
        // If the wait never timed out, the rescue would empty the group, and wait() would return
        // true and fail the test instead of hanging.
        testing::ClockPump pump(100ms, [&] { group.leave(); });
        emptied = group.wait(3s);
    }
    EXPECT_FALSE(emptied);
    EXPECT_GE(Clock::monotonic() - began, 3s);
}

TEST(GroupDeathTest, LeavingMoreOftenThanEnteringIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Group group;
            group.enter();
            group.leave();
            group.leave();
        },
        "Group::leave without a matching enter");
}

}  // namespace
}  // namespace orvo
