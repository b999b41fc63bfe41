/*
 * Supplies one wall time and one monotonic time for the whole process, taken from the system or,
 * in virtual mode, from stored values that move only through useVirtual() and advance(). One mutex
 * guards the mode, the values and the listeners. Each virtual advance ends by calling the
 * listeners, which can then read the new time.
 */
#include "platform/core/Clock.h"

#include <utility>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

struct ClockState {
    Mutex mutex;
    bool isVirtual ORVO_GUARDED_BY(mutex) = false;
    Date wall ORVO_GUARDED_BY(mutex);
    Clock::Duration monotonic ORVO_GUARDED_BY(mutex){};
    std::uint64_t nextToken ORVO_GUARDED_BY(mutex) = 1;
    std::vector<std::pair<std::uint64_t, Clock::Listener>> listeners ORVO_GUARDED_BY(mutex);
};

// Never destroyed: threads that outlive static destruction may still read the clock.
ClockState& state() {
    static auto* shared = new ClockState;
    return *shared;
}

Date systemWall() {
    std::chrono::duration<double> seconds = std::chrono::system_clock::now().time_since_epoch();
    return Date(seconds.count());
}

Clock::Duration steadyMonotonic() {
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

Date Clock::wall() {
    {
        ClockState& s = state();
        MutexLock lock(s.mutex);
        if (s.isVirtual) {
            return s.wall;
        }
    }
    return systemWall();
}

Clock::Duration Clock::monotonic() {
    {
        ClockState& s = state();
        MutexLock lock(s.mutex);
        if (s.isVirtual) {
            return s.monotonic;
        }
    }
    return steadyMonotonic();
}

bool Clock::isVirtual() {
    ClockState& s = state();
    MutexLock lock(s.mutex);
    return s.isVirtual;
}

void Clock::useVirtual(Date wallStart) {
    ClockState& s = state();
    MutexLock lock(s.mutex);
    // Virtual monotonic time starts at the steady clock's reading, so it does not jump back on the
    // switch. A second call while virtual resets only the wall time, which keeps deadlines already
    // computed meaningful.
    if (!s.isVirtual) {
        s.monotonic = steadyMonotonic();
    }
    s.isVirtual = true;
    s.wall = wallStart;
}

void Clock::useReal() {
    ClockState& s = state();
    MutexLock lock(s.mutex);
    s.isVirtual = false;
}

void Clock::advance(Duration by) {
    std::vector<std::pair<std::uint64_t, Listener>> listeners;
    {
        ClockState& s = state();
        MutexLock lock(s.mutex);
        // On the real clock this does nothing, and no listener is called.
        if (!s.isVirtual) {
            return;
        }
        s.wall = s.wall.addingSeconds(std::chrono::duration<double>(by).count());
        s.monotonic += by;
        // Copied so that the calls happen without the mutex: a listener may read the clock or add
        // and remove listeners. One removed during the loop may still get this call.
        listeners = s.listeners;
    }
    for (auto& entry : listeners) {
        entry.second();
    }
}

std::uint64_t Clock::addListener(Listener listener) {
    ClockState& s = state();
    MutexLock lock(s.mutex);
    // Tokens count up from 1 and are not reused, so removing with an old token cannot hit a newer
    // listener.
    std::uint64_t token = s.nextToken++;
    s.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Clock::removeListener(std::uint64_t token) {
    ClockState& s = state();
    MutexLock lock(s.mutex);
    std::erase_if(s.listeners, [token](const auto& entry) { return entry.first == token; });
}

}  // namespace orvo
