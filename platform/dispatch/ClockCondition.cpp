#include "platform/dispatch/ClockCondition.h"

#include <algorithm>

namespace orvo::detail {

namespace {

// Longer real waits are cut into spans of this length; the caller re-checks and waits again.
constexpr auto kLongestRealWait = std::chrono::hours(24);

ClockCondition::RealTime toRealTime(Clock::Duration deadline) {
    auto remaining = std::clamp<Clock::Duration>(deadline - Clock::monotonic(),
                                                 Clock::Duration::zero(), kLongestRealWait);
    return std::chrono::steady_clock::now() + remaining;
}

std::optional<ClockCondition::RealTime> earliest(std::optional<ClockCondition::RealTime> a,
                                                 ClockCondition::RealTime b) {
    return a ? std::min(*a, b) : b;
}

}  // namespace

std::shared_ptr<ClockCondition> ClockCondition::make() {
    return std::shared_ptr<ClockCondition>(new ClockCondition());
}

Clock::Duration ClockCondition::deadlineAfter(Clock::Duration timeout) {
    auto now = Clock::monotonic();
    if (timeout > Clock::Duration::max() - now) {
        return Clock::Duration::max();
    }
    return now + timeout;
}

void ClockCondition::wait(MutexLock& lock, std::optional<Clock::Duration> deadline,
                          std::optional<RealTime> realLimit) {
    if (deadline && Clock::isVirtual()) {
        waitVirtual(lock, *deadline, realLimit);
    } else {
        waitReal(lock, deadline ? earliest(realLimit, toRealTime(*deadline)) : realLimit);
    }
}

void ClockCondition::waitVirtual(MutexLock& lock, Clock::Duration deadline,
                                 std::optional<RealTime> realLimit) {
    // The listener takes mutex_ before notifying, so an advance cannot slip in between the check
    // below and the wait. The clock calls listeners outside its own lock, so holding mutex_ while
    // adding or removing one cannot deadlock with an advance.
    auto listener = Clock::addListener([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            MutexLock guard(self->mutex_);
            self->changed_.notify_all();
        }
    });
    if (Clock::monotonic() < deadline) {
        waitReal(lock, realLimit);
    }
    Clock::removeListener(listener);
}

void ClockCondition::waitReal(MutexLock& lock, std::optional<RealTime> limit) {
    if (limit) {
        changed_.wait_until(lock.native(), *limit);
    } else {
        changed_.wait(lock.native());
    }
}

}  // namespace orvo::detail
