// orvo::Clock: the process's wall clock and monotonic clock, with a virtual mode for tests.
//
// In the real mode wall() reads the system clock and monotonic() a steady clock. A test calls
// useVirtual() to freeze both: the wall clock at the given date, the monotonic clock where it
// stands (so it never runs backwards); from then on time moves only through advance(), which
// adds a non-negative duration to both and then tells every registered listener (the dispatch
// layer uses this to fire timers and after-delay blocks that became due). useReal() returns to
// the real clocks; advance() does nothing in the real mode.
//
// All members are thread-safe. Listeners are called on the thread that calls advance(), outside
// the clock's lock (so they may read the clock or add listeners), in the order they were added.
// A listener removed while an advance() is calling listeners may still be called by that advance.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/core/Date.h"

namespace orvo {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using Listener = std::function<void()>;

    static Date wall();
    static Duration monotonic();  // since an arbitrary fixed origin

    static bool isVirtual();
    static void useVirtual(Date wallStart = Date(1'700'000'000.0));
    static void useReal();
    static void advance(Duration by);

    // Returns a token for removeListener.
    static std::uint64_t addListener(Listener listener);
    static void removeListener(std::uint64_t token);
};

}  // namespace orvo
