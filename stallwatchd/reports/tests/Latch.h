// A gate that a test opens: blocks that wait on it stand for platform calls that hang. A waiter
// gives up after its limit (3 s in the tests), so a failing test never hangs the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

class Gate {
public:
    static std::shared_ptr<Gate> make() { return std::make_shared<Gate>(); }
    void open() {
        {
            orvo::MutexLock guard(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        orvo::MutexLock lock(mutex_);
        changed_.wait_for(lock.native(), limit, [&]() ORVO_REQUIRES(mutex_) { return open_; });
    }
    void markDone() {
        {
            orvo::MutexLock guard(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }
    bool waitDone(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        orvo::MutexLock lock(mutex_);
        return changed_.wait_for(lock.native(), limit, [&]() ORVO_REQUIRES(mutex_) { return done_; });
    }

private:
    orvo::Mutex mutex_;
    std::condition_variable changed_;
    bool open_ ORVO_GUARDED_BY(mutex_) = false;
    bool done_ ORVO_GUARDED_BY(mutex_) = false;
};
