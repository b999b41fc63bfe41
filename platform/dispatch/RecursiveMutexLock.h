// orvo::RecursiveMutexLock: holds an orvo::RecursiveMutex for its scope, in a form that clang's
// thread-safety analysis follows (as orvo::MutexLock does for orvo::Mutex).
//
// unlock() and lock() let go of the mutex and take it again within the scope; the destructor
// releases it if held. Threads: the thread that made it uses it. Never fails.
#pragma once

#include <mutex>

#include "platform/dispatch/RecursiveMutex.h"
#include "platform/dispatch/ThreadSafety.h"

namespace orvo {

class ORVO_SCOPED_CAPABILITY RecursiveMutexLock {
public:
    explicit RecursiveMutexLock(RecursiveMutex& mutex) ORVO_ACQUIRE(mutex)
        : lock_(mutex.native()) {}
    ~RecursiveMutexLock() ORVO_RELEASE() = default;
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

    void lock() ORVO_ACQUIRE() { lock_.lock(); }
    void unlock() ORVO_RELEASE() { lock_.unlock(); }

    std::unique_lock<std::recursive_mutex>& native() { return lock_; }

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace orvo
