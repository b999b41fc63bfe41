// orvo::RecursiveMutex: a std::recursive_mutex that clang's thread-safety analysis knows as a lock.
//
// For an object whose callbacks may come back into it while it holds the lock (a reader that
// removes itself, a delegate that asks its owner again). Fields it guards say ORVO_GUARDED_BY;
// take it with orvo::RecursiveMutexLock. The analysis follows one function at a time, so a
// function that takes the lock may be called by one that holds it; within one function it is
// taken once. Never name it in ORVO_EXCLUDES (taking it again is allowed). A condition variable
// needs std::condition_variable_any on native(). Threads: any thread. Never fails.
#pragma once

#include <mutex>

#include "platform/dispatch/ThreadSafety.h"

namespace orvo {

class ORVO_CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() ORVO_ACQUIRE() { mutex_.lock(); }
    void unlock() ORVO_RELEASE() { mutex_.unlock(); }

    std::recursive_mutex& native() { return mutex_; }

private:
    std::recursive_mutex mutex_;
};

}  // namespace orvo
