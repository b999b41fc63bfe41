// orvo::MutexLock: holds an orvo::Mutex for its scope, as std::unique_lock does, in a form that
// clang's thread-safety analysis follows.
//
// unlock() and lock() let go of the mutex and take it again within the scope (to run a block
// outside it); the destructor releases it if held. A condition variable waits on native(), which
// the mutex is held before and after; the caller loops on its own condition, written out under
// the lock rather than in a predicate lambda (the analysis does not see into those). Threads:
// the thread that made it uses it. Never fails.
#pragma once

#include <mutex>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/ThreadSafety.h"

namespace orvo {

class ORVO_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ORVO_ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~MutexLock() ORVO_RELEASE() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ORVO_ACQUIRE() { lock_.lock(); }
    void unlock() ORVO_RELEASE() { lock_.unlock(); }

    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace orvo
