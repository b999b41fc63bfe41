/*
 * Keeps a count under the clock condition's mutex; waiters test it again after each wakeup,
 * because signal() notifies them all for a single unit.
 */
#include "platform/dispatch/Semaphore.h"

#include "platform/dispatch/ClockCondition.h"

namespace orvo {

Semaphore::Semaphore(long count) : condition_(detail::ClockCondition::make()), count_(count) {}

void Semaphore::signal() {
    MutexLock lock(condition_->mutex());
    ++count_;
    condition_->notifyAll();
}

void Semaphore::wait() {
    MutexLock lock(condition_->mutex());
    while (count_ == 0) {
        condition_->wait(lock, std::nullopt);
    }
    --count_;
}

bool Semaphore::wait(Clock::Duration timeout) {
    auto deadline = detail::ClockCondition::deadlineAfter(timeout);
    MutexLock lock(condition_->mutex());
    while (count_ == 0) {
        // Reached only with no unit to take, so even a zero timeout succeeds when the count is
        // positive.
        if (Clock::monotonic() >= deadline) {
            return false;
        }
        condition_->wait(lock, deadline);
    }
    --count_;
    return true;
}

}  // namespace orvo
