/*
 * Runs one thread's timers and performed blocks. Other threads add work or ask for a stop under
 * the condition's mutex and notify it; the owner thread, in runUntil(), takes a pending stop,
 * makes a pass, checks its deadline and then waits for a notification or the next fire time. A
 * pass fires due timers first, then performed blocks if the mode is a common one, with the mutex
 * released around each callback. The test drivers make passes directly, so they neither consume a
 * stop nor mark the heartbeat.
 */
#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Heartbeat.h"
#include "platform/dispatch/detail/Fault.h"
#include "platform/dispatch/detail/ThreadIdentity.h"

namespace orvo {

namespace {

// How often runMainUntil() re-checks its predicate when no work arrives.
constexpr auto kPredicateInterval = std::chrono::milliseconds(5);

// Dates further away than this are as good as never (and still fit the clock's nanoseconds).
constexpr std::chrono::duration<double> kLongestLimit = std::chrono::hours(24 * 365 * 100);

thread_local std::unique_ptr<RunLoop> threadLoop;

// The first fire time after `now` on the schedule of a repeating timer.
Clock::Duration nextFireAfter(Clock::Duration fireTime, Clock::Duration interval,
                              Clock::Duration now) {
    // Skips the missed intervals in one step and lands strictly after now: with fire time 100,
    // interval 30 and now 160 or 175, the quotient is 2 and the result 190. Needs fireTime <= now
    // and a positive interval.
    return fireTime + ((now - fireTime) / interval + 1) * interval;
}

}  // namespace

RunLoop::RunLoop(int ownerThread)
    : ownerThread_(ownerThread), condition_(detail::ClockCondition::make()) {}

RunLoop& RunLoop::current() {
    if (detail::isMainThread()) {
        return main();
    }
    if (!threadLoop) {
        threadLoop.reset(new RunLoop(detail::currentThreadId()));
    }
    return *threadLoop;
}

RunLoop& RunLoop::main() {
    static auto* loop = new RunLoop(detail::mainThreadId());  // never destroyed
    return *loop;
}

void RunLoop::addCommonMode(const std::string& mode) {
    MutexLock lock(condition_->mutex());
    commonModes_.insert(mode);
    // A loop waiting in this mode must look again: common-mode timers and performed blocks may
    // just have become runnable in it.
    condition_->notifyAll();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode) {
    MutexLock lock(condition_->mutex());
    auto entry = std::find_if(timers_.begin(), timers_.end(),
                              [&](const TimerEntry& e) { return e.timer == timer; });
    if (entry == timers_.end()) {
        timers_.push_back({timer, Clock::monotonic() + timer->interval(), {mode}});
    } else {
        // Adding a timer again only widens its modes; its fire time stays, and its single entry
        // fires once per due time.
        entry->modes.insert(mode);
    }
    condition_->notifyAll();
}

void RunLoop::perform(std::function<void()> block) {
    MutexLock lock(condition_->mutex());
    performs_.push_back(std::move(block));
    condition_->notifyAll();
}

void RunLoop::stop() {
    MutexLock lock(condition_->mutex());
    stopRequested_ = true;
    condition_->notifyAll();
}

void RunLoop::run() {
    // Each call returns after a pass that fired something, so the loop goes on until a call
    // consumes the stop. A nested run that consumes it leaves this one running.
    while (runUntil(kDefaultMode, std::nullopt) != RunResult::stopped) {
    }
}

RunLoop::RunResult RunLoop::runMode(const std::string& mode, Clock::Duration timeout) {
    return runUntil(mode, detail::ClockCondition::deadlineAfter(timeout));
}

RunLoop::RunResult RunLoop::runMode(const std::string& mode, Date limit) {
    // Clamped before the cast so that a far date cannot overflow: 100 years is about 3.15e18 ns,
    // within 64 bits. The wall clock is read once, so changing it later does not move the limit.
    auto seconds = std::clamp(limit.secondsSince1970() - Clock::wall().secondsSince1970(),
                              -kLongestLimit.count(), kLongestLimit.count());
    auto timeout = std::chrono::duration<double>(seconds);
    return runMode(mode, std::chrono::duration_cast<Clock::Duration>(timeout));
}

RunLoop::RunResult RunLoop::runUntil(std::string_view mode,
                                     std::optional<Clock::Duration> deadline) {
    assertOwnerThread();
    const bool isMain = this == &main();  // the main loop keeps the hang monitor's heartbeat
    if (isMain) {
        Heartbeat::checkIn();
    }
    for (;;) {
        // A stop requested by a callback during a pass that fires something is not seen here in
        // this call, which returns handledSource; the next call takes it.
        if (takeStop()) {
            return RunResult::stopped;
        }
        if (isMain) {
            Heartbeat::markTurn();
        }
        if (runPass(mode)) {
            return RunResult::handledSource;
        }
        // Checked after the pass, so a limit already past still gets one pass.
        if (deadline && Clock::monotonic() >= *deadline) {
            return RunResult::timedOut;
        }
        if (isMain) {
            Heartbeat::markBeforeWaiting();
        }
        waitForWork(mode, deadline, std::nullopt);
        if (isMain) {
            Heartbeat::markAfterWaiting();
        }
    }
}

bool RunLoop::runPass(std::string_view mode) {
    bool fired = fireTimers(mode);
    bool isCommonMode = false;
    {
        MutexLock lock(condition_->mutex());
        // Read after the timers have fired, since one of them may have made this mode common.
        isCommonMode = isCommon(mode);
    }
    if (isCommonMode) {
        // firePerforms() stands on the left of || so that a fired timer does not short-circuit it
        // away.
        fired = firePerforms() || fired;
    }
    return fired;
}

// Runs the blocks queued when the pass began, one at a time from the front, so that a nested
// run of the loop keeps the order of the blocks.
bool RunLoop::firePerforms() {
    MutexLock lock(condition_->mutex());
    bool ran = false;
    // The count is fixed at the start, so with three blocks queued, a fourth added by the first
    // waits for the next pass. The empty check is for a nested run that already took the rest.
    for (auto count = performs_.size(); count > 0 && !performs_.empty(); --count) {
        auto block = std::move(performs_.front());
        performs_.pop_front();
        lock.unlock();
        block();
        // Destroyed while unlocked: a captured object's destructor may call back into the loop,
        // and the mutex is not recursive.
        block = nullptr;
        ran = true;
        lock.lock();
    }
    return ran;
}

bool RunLoop::fireTimers(std::string_view mode) {
    bool fired = false;
    for (auto& timer : takeDueTimers(mode)) {
        // An earlier timer of this batch may have invalidated this one after it was collected.
        if (!timer->isValid()) {
            continue;
        }
        timer->fire();
        if (!timer->repeats()) {
            timer->invalidate();
        }
        fired = true;
    }
    return fired;
}

// Collects the due timers of `mode` by fire time, reschedules the repeating ones and drops the
// one-shot and invalidated ones from the loop.
std::vector<std::shared_ptr<Timer>> RunLoop::takeDueTimers(std::string_view mode) {
    MutexLock lock(condition_->mutex());
    auto now = Clock::monotonic();
    std::erase_if(timers_, [](const TimerEntry& e) { return !e.timer->isValid(); });
    // These pointers into timers_ hold only until it changes, so the erase below comes after their
    // last use.
    std::vector<TimerEntry*> due;
    for (auto& entry : timers_) {
        if (entry.fireTime <= now && runsIn(entry, mode)) {
            due.push_back(&entry);
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](auto* a, auto* b) { return a->fireTime < b->fireTime; });
    std::vector<std::shared_ptr<Timer>> timers;
    for (auto* entry : due) {
        timers.push_back(entry->timer);
        if (entry->timer->repeats()) {
            // Moved on before the timer fires, so a nested run does not fire the same due time
            // again.
            entry->fireTime = nextFireAfter(entry->fireTime, entry->timer->interval(), now);
        }
    }
    std::erase_if(timers_, [&](const TimerEntry& e) ORVO_REQUIRES(condition_->mutex()) {
        return !e.timer->repeats() && e.fireTime <= now && runsIn(e, mode);
    });
    return timers;
}

void RunLoop::waitForWork(std::string_view mode, std::optional<Clock::Duration> deadline,
                          std::optional<RealTime> realLimit) {
    MutexLock lock(condition_->mutex());
    // Checked under the lock that the wait uses, so work added since the last pass is not slept
    // through.
    if (stopRequested_ || hasReadyWork(mode)) {
        return;
    }
    auto fireTime = nextFireTime(mode);
    // The earlier one wins: a deadline at 50 and a timer at 30 wait until 30. With neither, only a
    // notification or realLimit ends the wait.
    if (fireTime && (!deadline || *fireTime < *deadline)) {
        deadline = fireTime;
    }
    condition_->wait(lock, deadline, realLimit);
}

bool RunLoop::takeStop() {
    MutexLock lock(condition_->mutex());
    return std::exchange(stopRequested_, false);
}

bool RunLoop::hasReadyWork(std::string_view mode) const {
    // Blocks count only in a common mode; elsewhere a pass leaves them queued, and counting them
    // would make the loop spin.
    if (isCommon(mode) && !performs_.empty()) {
        return true;
    }
    auto fireTime = nextFireTime(mode);
    return fireTime && *fireTime <= Clock::monotonic();
}

bool RunLoop::isCommon(std::string_view mode) const {
    return commonModes_.contains(mode);
}

bool RunLoop::runsIn(const TimerEntry& entry, std::string_view mode) const {
    return entry.modes.contains(mode) || (entry.modes.contains(kCommonModes) && isCommon(mode));
}

std::optional<Clock::Duration> RunLoop::nextFireTime(std::string_view mode) const {
    std::optional<Clock::Duration> next;
    for (const auto& entry : timers_) {
        if (entry.timer->isValid() && runsIn(entry, mode) && (!next || entry.fireTime < *next)) {
            next = entry.fireTime;
        }
    }
    return next;
}

void RunLoop::assertOwnerThread() const {
    if (detail::currentThreadId() != ownerThread_) {
        detail::fault("a RunLoop runs only on its own thread");
    }
}

void runMainUntilIdle() {
    auto& loop = RunLoop::main();
    loop.assertOwnerThread();
    // Ends at the first pass that fires nothing, so a block that always queues itself again keeps
    // this from returning.
    while (loop.runPass(RunLoop::kDefaultMode)) {
    }
}

bool runMainUntil(const std::function<bool()>& predicate,
                  std::chrono::steady_clock::duration timeout) {
    auto& loop = RunLoop::main();
    loop.assertOwnerThread();
    auto limit = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runMainUntilIdle();
        if (predicate()) {
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= limit) {
            return false;
        }
        // Another thread may change what the predicate reads without notifying the loop, hence the
        // short real-time wait, cut to the time left: with 2 ms to go it waits at most 2, not 5.
        loop.waitForWork(RunLoop::kDefaultMode, std::nullopt,
                         std::min(limit, now + kPredicateInterval));
    }
}

}  // namespace orvo
