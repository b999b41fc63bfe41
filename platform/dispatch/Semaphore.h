// orvo::Semaphore: a counting semaphore whose timed waits follow orvo::Clock.
//
// signal() adds one to the count and wakes a waiter; wait() takes one, blocking while the count is
// zero. A timed wait gives up once `timeout` has passed on orvo::Clock: under the virtual clock it
// ends only when it is signalled or the clock is advanced past its deadline.
//
// Threads: all members may be called from any thread. Ownership: the caller keeps the semaphore
// alive while other threads may signal it (hold it in a std::shared_ptr when they may outlive a
// timed-out waiter).
#pragma once

#include <memory>

#include "platform/core/Clock.h"
#include "platform/dispatch/ClockCondition.h"

namespace orvo {

class Semaphore {
public:
    explicit Semaphore(long count = 0);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    void wait();
    // True when a unit was taken, false when the timeout passed first.
    bool wait(Clock::Duration timeout);

private:
    const std::shared_ptr<detail::ClockCondition> condition_;
    long count_ ORVO_GUARDED_BY(condition_->mutex());
};

}  // namespace orvo
