// orvo::Timer: a block that a run loop fires once after an interval, or every interval.
//
// Ownership: made with Timer::make() and held by std::shared_ptr; a run loop the timer is added to
// holds it until it is invalidated. The block receives the timer so that it can invalidate it;
// a block that needs its owner should capture a std::weak_ptr to avoid a cycle.
//
// Threads: the block runs on the thread of the run loop the timer was added to. invalidate() and
// the accessors may be called from any thread; invalidating on the loop's thread guarantees the
// block is not called again, from another thread a firing already under way still completes.
//
// Errors: a repeating timer needs a positive interval; anything else is a programming fault.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace orvo {

class Timer {
public:
    using Block = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> make(Clock::Duration interval, bool repeats, Block block);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    Clock::Duration interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    bool isValid() const { return valid_; }
    void invalidate() { valid_ = false; }

private:
    friend class RunLoop;

    Timer(Clock::Duration interval, bool repeats, Block block);
    void fire();

    const Clock::Duration interval_;
    const bool repeats_;
    const Block block_;
    std::atomic<bool> valid_{true};
};

}  // namespace orvo
