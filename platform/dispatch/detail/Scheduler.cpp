#include "platform/dispatch/detail/Scheduler.h"

#include <thread>
#include <vector>

#include "platform/dispatch/MutexLock.h"

namespace orvo::detail {

Scheduler& Scheduler::shared() {
    static auto* scheduler = new Scheduler();  // never destroyed: its thread runs until exit
    return *scheduler;
}

Scheduler::Scheduler() {
    Clock::addListener([this] { runDue(); });
    std::thread([this] { serveRealClock(); }).detach();
}

void Scheduler::schedule(Clock::Duration deadline, Action action) {
    {
        // The clock is read under the lock that runDue() takes after the clock moved: an action
        // is either due now or seen by the next runDue(), never missed by one running meanwhile.
        MutexLock lock(mutex_);
        if (deadline > Clock::monotonic()) {
            pending_.emplace(deadline, std::move(action));
            changed_.notify_one();
            return;
        }
    }
    action();
}

void Scheduler::runDue() {
    std::vector<Action> due;
    {
        MutexLock lock(mutex_);
        auto now = Clock::monotonic();
        while (!pending_.empty() && pending_.begin()->first <= now) {
            due.push_back(std::move(pending_.begin()->second));
            pending_.erase(pending_.begin());
        }
    }
    for (auto& action : due) {
        action();
    }
}

// Under the virtual clock this thread only sleeps: the clock listener runs what is due, so that
// it is queued before Clock::advance() returns.
void Scheduler::serveRealClock() {
    MutexLock lock(mutex_);
    for (;;) {
        if (pending_.empty() || Clock::isVirtual()) {
            changed_.wait(lock.native());
        } else {
            changed_.wait_for(lock.native(), pending_.begin()->first - Clock::monotonic());
        }
        if (!Clock::isVirtual()) {
            lock.unlock();
            runDue();
            lock.lock();
        }
    }
}

}  // namespace orvo::detail
