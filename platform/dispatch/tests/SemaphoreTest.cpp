/*
 * Checks that each wait consumes one signal and that a timed wait ends through virtual time or a
 * signal, with a pump thread to unblock it if neither works.
 */
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/tests/ClockPump.h"
#include "platform/dispatch/tests/VirtualClockTest.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

using SemaphoreTest = testing::VirtualClockTest;

TEST_F(SemaphoreTest, WaitTakesWhatSignalsGave) {
    Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0s));
    EXPECT_FALSE(semaphore.wait(0s));
    semaphore.signal();
    semaphore.signal();
    // Of the two stored signals this takes one and the next wait the other, so the last finds
    // none.
    semaphore.wait();
    EXPECT_TRUE(semaphore.wait(0s));
    EXPECT_FALSE(semaphore.wait(0s));
}

TEST_F(SemaphoreTest, TimedWaitEndsWhenTheVirtualClockPassesTheDeadline) {
    Semaphore semaphore;
    auto began = Clock::monotonic();
    bool taken = true;
    {
        // The rescue signals, so a wait that ignored the clock would return true and fail.
        testing::ClockPump pump(100ms, [&] { semaphore.signal(); });
        taken = semaphore.wait(5s);
    }
    EXPECT_FALSE(taken);
    EXPECT_GE(Clock::monotonic() - began, 5s);
}

TEST_F(SemaphoreTest, TimedWaitEndsWhenSignalledWithoutTimePassing) {
    Semaphore semaphore;
    auto began = Clock::monotonic();
    std::thread signaller([&] { semaphore.signal(); });
    bool taken = false;
    {
        // The zero step leaves time still; only the rescue moves it, 2 h being enough to end the 1
        // h wait.
        testing::ClockPump watchdog(0s, [] { Clock::advance(2h); });
        taken = semaphore.wait(1h);
    }
    signaller.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(Clock::monotonic(), began);
}

}  // namespace
}  // namespace orvo
