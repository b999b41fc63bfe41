// orvo::Mutex: a std::mutex that clang's thread-safety analysis knows as a lock.
//
// Fields it guards say ORVO_GUARDED_BY(mutex_); take it with orvo::MutexLock. It is not
// recursive: locking it twice on one thread is undefined, as with std::mutex. native() gives the
// underlying std::mutex for the rare caller that needs it (MutexLock's condition waits).
// Threads: any thread. Never fails.
#pragma once

#include <mutex>

#include "platform/dispatch/ThreadSafety.h"

namespace orvo {

class ORVO_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ORVO_ACQUIRE() { mutex_.lock(); }
    void unlock() ORVO_RELEASE() { mutex_.unlock(); }
    bool try_lock() ORVO_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

}  // namespace orvo
