// orvo::detail::ClockCondition (internal to platform/dispatch): a mutex and a condition variable
// whose waits are bounded by deadlines on orvo::Clock's monotonic time.
//
// Under the real clock a deadline becomes a steady-clock timeout. Under the virtual clock the wait
// registers a Clock listener for its duration, so that Clock::advance() wakes it to re-check its
// deadline; nothing else makes virtual time pass. A wait may also carry a limit in real time.
//
// Ownership: made with make() and held by std::shared_ptr (the listener holds it weakly). Threads:
// waits may return spuriously; callers loop on their own condition, holding mutex().
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::detail {

class ClockCondition : public std::enable_shared_from_this<ClockCondition> {
public:
    using RealTime = std::chrono::steady_clock::time_point;

    static std::shared_ptr<ClockCondition> make();
    // Clock::monotonic() + timeout, saturating instead of overflowing.
    static Clock::Duration deadlineAfter(Clock::Duration timeout);

    Mutex& mutex() ORVO_RETURN_CAPABILITY(mutex_) { return mutex_; }
    void notifyAll() { changed_.notify_all(); }

    // With `lock` held on mutex(): blocks until notified, until `deadline` (monotonic time of
    // orvo::Clock) is reached or until `realLimit` passes, whichever comes first.
    void wait(MutexLock& lock, std::optional<Clock::Duration> deadline,
              std::optional<RealTime> realLimit = std::nullopt) ORVO_REQUIRES(mutex_);

private:
    ClockCondition() = default;

    void waitVirtual(MutexLock& lock, Clock::Duration deadline, std::optional<RealTime> realLimit)
        ORVO_REQUIRES(mutex_);
    void waitReal(MutexLock& lock, std::optional<RealTime> limit) ORVO_REQUIRES(mutex_);

    Mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace orvo::detail
