/*
 * Gives thermal readings from an optional fixture; without one the level is 0 and the sensor list
 * empty. Both readers go through current(), which may wait on a condition variable, and a release
 * raises a generation number under the mutex before notifying.
 */
#include "platform/kernel/Thermal.h"

#include <condition_variable>
#include <optional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex thermalMutex;
std::condition_variable released;
std::optional<Thermal::Fixture> fixture ORVO_GUARDED_BY(thermalMutex);
std::uint64_t generation ORVO_GUARDED_BY(thermalMutex) = 0;

std::optional<Thermal::Fixture> current() {
    MutexLock lock(thermalMutex);
    if (fixture && fixture->block.count() > 0) {
        // Comparing with the number seen on entry ignores spurious wake-ups and lets one release
        // free the readers already waiting, while later readers wait again.
        std::uint64_t seen = generation;
        released.wait_for(lock.native(), fixture->block,
                          [&]() ORVO_REQUIRES(thermalMutex) { return generation != seen; });
    }
    // Read again after the wait, which gives up the mutex, so a fixture removed meanwhile yields
    // none.
    return fixture;
}

}  // namespace

std::int32_t Thermal::level() {
    auto answer = current();
    return answer ? answer->level : 0;
}

std::vector<std::int64_t> Thermal::sensorValues() {
    auto answer = current();
    return answer ? answer->sensorValues : std::vector<std::int64_t>{};
}

void Thermal::useFixtureForTesting(Fixture given) {
    MutexLock guard(thermalMutex);
    fixture = std::move(given);
}

void Thermal::releaseForTesting() {
    {
        MutexLock guard(thermalMutex);
        ++generation;
    }
    released.notify_all();
}

void Thermal::useRealForTesting() {
    {
        MutexLock guard(thermalMutex);
        fixture.reset();
        ++generation;
    }
    released.notify_all();
}

}  // namespace orvo
