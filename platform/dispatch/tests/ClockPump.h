// ClockPump: moves the virtual clock forward from a thread of its own, in small steps, while the
// test's thread is blocked in a wait that only virtual time can end; with a zero step it only
// watches. The pump stops when destroyed. If the wait has not ended after a generous real time,
// the pump calls `rescue` (which must unblock the test's thread, making it fail) and stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::testing {

class ClockPump {
public:
    ClockPump(Clock::Duration step, std::function<void()> rescue)
        : thread_([this, step, rescue = std::move(rescue)] { pump(step, rescue); }) {}
    ~ClockPump() {
        {
            MutexLock guard(mutex_);
            stopped_ = true;
        }
        stop_.notify_all();
        thread_.join();
    }
    ClockPump(const ClockPump&) = delete;
    ClockPump& operator=(const ClockPump&) = delete;

private:
    void pump(Clock::Duration step, const std::function<void()>& rescue) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        MutexLock lock(mutex_);
        while (!stopped_) {
            if (std::chrono::steady_clock::now() > giveUp) {
                lock.unlock();
                rescue();
                return;
            }
            if (step == Clock::Duration::zero()) {
                stop_.wait_until(lock.native(), giveUp);
                continue;
            }
            lock.unlock();
            Clock::advance(step);
            std::this_thread::yield();
            lock.lock();
        }
    }

    Mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ ORVO_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace orvo::testing
