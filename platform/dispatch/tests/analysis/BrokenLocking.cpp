// Compiled by a test that expects clang's thread-safety analysis to report each fault below.
#include "platform/dispatch/MutexLock.h"

namespace {

class Counter {
public:
    void bumpUnlocked() { ++count_; }  // writes a guarded field without its lock
    void callUnlocked() { bumpLocked(); }  // calls a function that requires the lock
    void takeOutOfOrder() {
        orvo::MutexLock second(second_);
        orvo::MutexLock first(first_);  // against the declared order
    }

private:
    void bumpLocked() ORVO_REQUIRES(mutex_) { ++count_; }

    orvo::Mutex mutex_;
    int count_ ORVO_GUARDED_BY(mutex_) = 0;
    orvo::Mutex first_ ORVO_ACQUIRED_BEFORE(second_);
    orvo::Mutex second_;
};

}  // namespace
