// orvo::detail::Scheduler (internal to platform/dispatch): runs small actions at points of
// orvo::Clock's monotonic time; Queue::asyncAfter() uses it to queue its block when it is due.
//
// Under the real clock a thread of the scheduler waits for the earliest deadline. Under the virtual
// clock due actions run on the thread that calls Clock::advance(), before advance() returns, in the
// order of their deadlines (ties in the order they were scheduled). An action must be short and
// must not block: it queues work elsewhere. The scheduler lives for the whole process.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>

#include "platform/core/Clock.h"
#include "platform/dispatch/Mutex.h"

namespace orvo::detail {

class Scheduler {
public:
    using Action = std::function<void()>;

    static Scheduler& shared();

    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void schedule(Clock::Duration deadline, Action action);

private:
    Scheduler();

    void runDue();
    void serveRealClock();

    Mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::Duration, Action> pending_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::detail
