// orvo::RunLoop: one loop of events per thread, running timers and performed blocks in modes.
//
// Each thread has its own run loop (RunLoop::current()); the main thread's is RunLoop::main(). A
// loop runs in one mode at a time (a string; kDefaultMode is "default"). Timers and performed
// blocks belong to modes: a timer added for kCommonModes runs in every mode of the loop's
// common-modes set, which holds "default" and whatever addCommonMode() adds. Blocks given to
// perform(), and on the main run loop the main queue's blocks, run in the common modes.
//
// Threads: run(), runMode() and the test drivers below are called on the loop's own thread (else a
// programming fault aborts); addTimer(), perform(), stop() and addCommonMode() from any thread.
// Timers and performed blocks run on the loop's thread, never under a lock of the loop, so they
// may add timers, perform blocks and run the loop again.
//
// Time: fire times and run limits are read from orvo::Clock. Under the virtual clock a loop waiting
// for a timer wakes when the clock is advanced; a repeating timer that missed several intervals
// fires once and keeps its schedule.
//
// Ownership: RunLoop::main() lives for the whole process, a thread's loop until the thread ends;
// a loop holds its timers until they are invalidated (a one-shot timer once it has fired).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Date.h"
#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Timer.h"

namespace orvo {

class RunLoop {
public:
    enum class RunResult { handledSource, timedOut, stopped };

    static constexpr const char* kDefaultMode = "default";
    static constexpr const char* kCommonModes = "common";

    static RunLoop& current();
    static RunLoop& main();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void addCommonMode(const std::string& mode);
    // A timer is added to one run loop only; adding it for another mode of the same loop makes it
    // run in both. Its first fire time is one interval after it is first added.
    void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode);
    void perform(std::function<void()> block);

    // Runs in the default mode until stop().
    void run();
    // Runs in `mode` until something fired (handledSource), the limit passed (timedOut) or stop()
    // was called. A limit already passed runs what is ready once.
    RunResult runMode(const std::string& mode, Clock::Duration timeout);
    RunResult runMode(const std::string& mode, Date limit);
    // Makes the loop's current run return, or its next one if it is not running.
    void stop();

private:
    using RealTime = std::chrono::steady_clock::time_point;
    struct TimerEntry {
        std::shared_ptr<Timer> timer;
        Clock::Duration fireTime;
        std::set<std::string, std::less<>> modes;
    };

    explicit RunLoop(int ownerThread);

    friend void runMainUntilIdle();
    friend bool runMainUntil(const std::function<bool()>&, std::chrono::steady_clock::duration);

    RunResult runUntil(std::string_view mode, std::optional<Clock::Duration> deadline);
    bool runPass(std::string_view mode);
    bool firePerforms();
    bool fireTimers(std::string_view mode);
    std::vector<std::shared_ptr<Timer>> takeDueTimers(std::string_view mode);
    void waitForWork(std::string_view mode, std::optional<Clock::Duration> deadline,
                     std::optional<RealTime> realLimit);
    bool takeStop();
    bool hasReadyWork(std::string_view mode) const ORVO_REQUIRES(condition_->mutex());
    bool isCommon(std::string_view mode) const ORVO_REQUIRES(condition_->mutex());
    bool runsIn(const TimerEntry& entry, std::string_view mode) const
        ORVO_REQUIRES(condition_->mutex());
    std::optional<Clock::Duration> nextFireTime(std::string_view mode) const
        ORVO_REQUIRES(condition_->mutex());
    void assertOwnerThread() const;

    const int ownerThread_;
    const std::shared_ptr<detail::ClockCondition> condition_;
    std::deque<std::function<void()>> performs_ ORVO_GUARDED_BY(condition_->mutex());
    std::vector<TimerEntry> timers_ ORVO_GUARDED_BY(condition_->mutex());
    std::set<std::string, std::less<>> commonModes_ ORVO_GUARDED_BY(condition_->mutex()){
        kDefaultMode};
    bool stopRequested_ ORVO_GUARDED_BY(condition_->mutex()) = false;
};

// Test drivers for the main queue and the main run loop; call them on the main thread.
//
// Runs the main queue's blocks, including blocks queued while it runs, and the main run loop's due
// timers (default mode) until nothing is left to do.
void runMainUntilIdle();

// Runs the main run loop like runMainUntilIdle() until `predicate` returns true, waiting for new
// work in between. The predicate is checked after every burst of work and at least every few
// milliseconds, so it may read state that other threads change. Returns false when `timeout`
// (real time, even under the virtual clock) passes first.
bool runMainUntil(const std::function<bool()>& predicate,
                  std::chrono::steady_clock::duration timeout = std::chrono::seconds(10));

}  // namespace orvo
