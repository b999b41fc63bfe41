// Compiled by a test that expects clang's thread-safety analysis to report each fault below.
#include <condition_variable>

#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/RecursiveMutex.h"

namespace {

class Counter {
public:
    void bumpUnlocked() { ++count_; }  // writes a guarded field without its lock
    void callUnlocked() { bumpLocked(); }  // calls a function that requires the lock
    void takeOutOfOrder() {
        orvo::MutexLock second(second_);
        orvo::MutexLock first(first_);  // against the declared order
    }
    void waitWithUnmarkedPredicate() {
        orvo::MutexLock lock(mutex_);
        // The predicate runs with the lock held, but only ORVO_REQUIRES on it says so.
        changed_.wait(lock.native(), [this] { return ready_; });
    }
    void resetUnlocked() { entries_ = 0; }  // a recursive mutex's field, written without it

private:
    void bumpLocked() ORVO_REQUIRES(mutex_) { ++count_; }

    orvo::Mutex mutex_;
    int count_ ORVO_GUARDED_BY(mutex_) = 0;
    orvo::Mutex first_ ORVO_ACQUIRED_BEFORE(second_);
    orvo::Mutex second_;
    std::condition_variable changed_;
    bool ready_ ORVO_GUARDED_BY(mutex_) = false;
    orvo::RecursiveMutex recursive_;
    int entries_ ORVO_GUARDED_BY(recursive_) = 0;
};

}  // namespace
