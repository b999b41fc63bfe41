// orvo::MutexLock: holds an orvo::Mutex for its scope, as std::unique_lock does, in a form that
// clang's thread-safety analysis follows.
//
// unlock() and lock() let go of the mutex and take it again within the scope (to run a block
// outside it); the destructor releases it if held. A condition variable waits on native(), which
// the mutex is held before and after. The condition is a loop written out under the lock, or a
// predicate lambda marked ORVO_REQUIRES(mutex) (the analysis then checks its body as run with
// the lock held; unmarked, it is checked as run without). Threads: the thread that made it uses
// it. Never fails.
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
