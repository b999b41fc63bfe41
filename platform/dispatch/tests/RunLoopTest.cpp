/*
 * Drives run loops with timers, performed blocks and modes, mostly on the main loop under virtual
 * time. Most timer tests advance the clock and then run the loop, so a firing is recorded at the
 * time the loop handles it, which may be later than its due time. Tests that block inside
 * runMode() move the clock from a pump thread, whose rescue stops the loop. The main loop is
 * shared between tests, so timers must not stay valid after the fixture is gone.
 */
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/tests/ClockPump.h"
#include "platform/dispatch/tests/VirtualClockTest.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// Drives timers on the main run loop; records when (virtual time since the test began) they fire.
class RunLoopTimerTest : public testing::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        // Read only after the switch to the virtual clock, or the recorded offsets would mix two
        // clocks.
        start_ = Clock::monotonic();
    }
    void TearDown() override {
        // The timer blocks capture the fixture, so one left valid could fire into a destroyed
        // object.
        for (auto& timer : timers_) {
            timer->invalidate();  // the main run loop outlives the test
        }
        VirtualClockTest::TearDown();
    }

    std::shared_ptr<Timer> addTimer(Clock::Duration interval, bool repeats,
                                    const std::string& mode = RunLoop::kDefaultMode) {
        auto timer = Timer::make(interval, repeats, [this](Timer&) { record(); });
        RunLoop::main().addTimer(timer, mode);
        timers_.push_back(timer);
        return timer;
    }
    void record() { fired_.push_back(Clock::monotonic() - start_); }
    void advanceAndRun(Clock::Duration by) {
        Clock::advance(by);
        runMainUntilIdle();
    }

    Clock::Duration start_{};
    std::vector<Clock::Duration> fired_;
    std::vector<std::shared_ptr<Timer>> timers_;
};

TEST_F(RunLoopTimerTest, OneShotTimerFiresOnceWhenTheClockReachesIt) {
    auto timer = addTimer(2s, false);
    runMainUntilIdle();
    advanceAndRun(1s);
    EXPECT_TRUE(fired_.empty());

    advanceAndRun(1s);
    // Five times the interval passes again, so a second firing would show up in the record.
    advanceAndRun(10s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{2s}));
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTimerTest, RepeatingTimerKeepsItsScheduleUntilInvalidated) {
    auto timer = addTimer(1s, true);
    advanceAndRun(1s);
    advanceAndRun(1s);
    // From 2 s this reaches 5.5 s, past the slots at 3, 4 and 5 s, which together leave one record
    // of 5.5 s. The next half second meets the slot at 6 s; counting a full interval from the late
    // firing would have given 6.5 s.
    advanceAndRun(3500ms);  // missed intervals fire once
    advanceAndRun(500ms);   // and the schedule stays on whole seconds
    timer->invalidate();
    advanceAndRun(1s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{1s, 2s, 5500ms, 6s}));
}

TEST_F(RunLoopTimerTest, TimerBlockMayInvalidateItsTimer) {
    // Built directly because the block from addTimer() ignores its timer. It is not in timers_, so
    // TearDown() does not reach it and its own block has to invalidate it.
    auto timer = Timer::make(1s, true, [this](Timer& self) {
        record();
        self.invalidate();
    });
    RunLoop::main().addTimer(timer, RunLoop::kDefaultMode);
    advanceAndRun(1s);
    advanceAndRun(1s);
    EXPECT_EQ(fired_, (std::vector<Clock::Duration>{1s}));
}

// One row of the mode table: where the timer is added, where the loop runs, and whether the two
// should meet.
struct ModeCase {
    std::string timerMode;
    std::string runMode;
    std::string extraCommonMode;  // added to the common modes first, when not empty
    bool fires;
};

class RunLoopModeTest : public RunLoopTimerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RunLoopModeTest, TimerFiresOnlyInItsModes) {
    const auto& param = GetParam();
    if (!param.extraCommonMode.empty()) {
        // The main loop keeps this mode after the test, so the row uses a name that no other row
        // expects to be uncommon.
        RunLoop::main().addCommonMode(param.extraCommonMode);
    }
    addTimer(1s, false, param.timerMode);
    Clock::advance(1s);
    // With a zero limit the call handles only what is already due, so a timer outside the mode
    // shows up as timedOut.
    auto result = RunLoop::main().runMode(param.runMode, 0s);
    EXPECT_EQ(result,
              param.fires ? RunLoop::RunResult::handledSource : RunLoop::RunResult::timedOut);
    EXPECT_EQ(fired_.empty(), !param.fires);
}

// kCommonModes stands for a set of modes: default is in it from the start, test.common only once
// added, and test.uncommon not at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, RunLoopModeTest,
    ::testing::Values(ModeCase{"default", "default", "", true},
                      ModeCase{"default", "test.tracking", "", false},
                      ModeCase{"test.tracking", "test.tracking", "", true},
                      ModeCase{"test.tracking", "default", "", false},
                      ModeCase{RunLoop::kCommonModes, "default", "", true},
                      ModeCase{RunLoop::kCommonModes, "test.uncommon", "", false},
                      ModeCase{RunLoop::kCommonModes, "test.common", "test.common", true}));

TEST_F(RunLoopTimerTest, PerformedBlocksRunInTheCommonModesOnly) {
    bool ran = false;
    RunLoop::main().perform([&] { ran = true; });
    // test.modal is not a common mode, so this run leaves the block queued for the next one.
    EXPECT_EQ(RunLoop::main().runMode("test.modal", 0s), RunLoop::RunResult::timedOut);
    EXPECT_FALSE(ran);
    EXPECT_EQ(RunLoop::main().runMode(RunLoop::kDefaultMode, 0s),
              RunLoop::RunResult::handledSource);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTimerTest, RunModeWakesForATimerWhenTheClockAdvances) {
    addTimer(3s, false);
    RunLoop::RunResult result;
    {
        // Steps of 10 ms reach the 3 s timer well before the 10 s limit, so the timer is what
        // should end the run.
        testing::ClockPump pump(10ms, [] { RunLoop::main().stop(); });
        result = RunLoop::main().runMode(RunLoop::kDefaultMode, 10s);
    }
    EXPECT_EQ(result, RunLoop::RunResult::handledSource);
    ASSERT_EQ(fired_.size(), 1u);
    // Not an exact match, because the pump may advance again between the timer coming due and its
    // block reading the clock.
    EXPECT_GE(fired_[0], 3s);
}

TEST_F(RunLoopTimerTest, RunModeReturnsWhenItsLimitPasses) {
    struct LimitCase {
        std::string name;
        std::function<RunLoop::RunResult()> run;
    };
    const std::vector<LimitCase> cases = {
        {"duration", [] { return RunLoop::main().runMode(RunLoop::kDefaultMode, 2s); }},
        {"date",
         [] {
             return RunLoop::main().runMode(RunLoop::kDefaultMode, Clock::wall().addingSeconds(2));
         }},
    };
    for (const auto& limit : cases) {
        SCOPED_TRACE(limit.name);
        auto began = Clock::monotonic();
        RunLoop::RunResult result;
        {
            testing::ClockPump pump(10ms, [] { RunLoop::main().stop(); });
            result = limit.run();
        }
        EXPECT_EQ(result, RunLoop::RunResult::timedOut);
        EXPECT_GE(Clock::monotonic() - began, 2s);
    }
}

TEST(RunLoopThreadTest, EachThreadRunsItsOwnLoopUntilStopped) {
    // The test runs on the main thread, so its current loop is the main one.
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    RunLoop* loop = nullptr;
    Semaphore ready;
    std::thread thread([&] {
        // Stored before signal(), so the test reads the pointer only once it is set.
        loop = &RunLoop::current();
        ready.signal();
        loop->run();
    });
    ASSERT_TRUE(ready.wait(10s));
    EXPECT_NE(loop, &RunLoop::main());

    std::atomic<bool> ranOnThread{false};
    Semaphore performed;
    // Called from another thread, perhaps before run() has begun; the block has to wait in the
    // loop until it does.
    loop->perform([&] {
        ranOnThread = &RunLoop::current() == loop;
        performed.signal();
    });
    EXPECT_TRUE(performed.wait(10s));
    // run() returns only once stopped, so this has to come before join().
    loop->stop();
    thread.join();
    EXPECT_TRUE(ranOnThread);
}

TEST(RunLoopDeathTest, RunningALoopOffItsThreadIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // join() keeps the statement from finishing before the new thread reaches the fault.
    EXPECT_DEATH(std::thread([] { RunLoop::main().runMode(RunLoop::kDefaultMode, 0s); }).join(),
                 "a RunLoop runs only on its own thread");
}

TEST(TimerDeathTest, RepeatingWithoutAPositiveIntervalIsAFault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Zero is the boundary: make() rejects it for a repeating timer but accepts it for a one-shot.
    EXPECT_DEATH(Timer::make(Clock::Duration::zero(), true, [](Timer&) {}),
                 "a repeating Timer needs a positive interval");
}

}  // namespace
}  // namespace orvo
