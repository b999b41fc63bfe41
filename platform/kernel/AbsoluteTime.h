// orvo::AbsoluteTime: the kernel's absolute time, in ticks of a 24 MHz timebase.
//
// Ticks count CLOCK_MONOTONIC (through orvo::Clock::monotonic(), so a test's virtual clock moves
// them too) at 24,000,000 a second; every process of the machine reads the same ticks. The
// timebase converts ticks to nanoseconds as ticks × numer / denom = ticks × 125 / 3. Header only,
// so that any facility may read the time without linking the kernel facility. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/core/Clock.h"

namespace orvo {

struct Timebase {
    std::uint32_t numer = 125;
    std::uint32_t denom = 3;
};

class AbsoluteTime {
public:
    static constexpr std::uint64_t kTicksPerSecond = 24'000'000;

    static std::uint64_t now() {
        auto ns = static_cast<std::uint64_t>(Clock::monotonic().count());
        return ns / 125 * 3 + ns % 125 * 3 / 125;
    }
    static Timebase timebase() { return {}; }
};

}  // namespace orvo
