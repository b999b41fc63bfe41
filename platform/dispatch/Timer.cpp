/*
 * Builds timers through a checked factory and runs their block; fire() tests neither validity nor
 * repetition, leaving both to its caller.
 */
#include "platform/dispatch/Timer.h"

#include "platform/dispatch/detail/Fault.h"

namespace orvo {

std::shared_ptr<Timer> Timer::make(Clock::Duration interval, bool repeats, Block block) {
    if (repeats && interval <= Clock::Duration::zero()) {
        detail::fault("a repeating Timer needs a positive interval");
    }
    // std::make_shared could not reach the private constructor.
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(block)));
}

Timer::Timer(Clock::Duration interval, bool repeats, Block block)
    : interval_(interval), repeats_(repeats), block_(std::move(block)) {}

void Timer::fire() {
    block_(*this);
}

}  // namespace orvo
