#include "platform/kernel/Thermal.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace orvo {

namespace {

std::mutex thermalMutex;
std::condition_variable released;
std::optional<Thermal::Fixture> fixture;  // guarded by thermalMutex
std::uint64_t generation = 0;             // guarded by thermalMutex

std::optional<Thermal::Fixture> current() {
    std::unique_lock lock(thermalMutex);
    if (fixture && fixture->block.count() > 0) {
        std::uint64_t seen = generation;
        released.wait_for(lock, fixture->block, [&] { return generation != seen; });
    }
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
    std::lock_guard guard(thermalMutex);
    fixture = std::move(given);
}

void Thermal::releaseForTesting() {
    {
        std::lock_guard guard(thermalMutex);
        ++generation;
    }
    released.notify_all();
}

void Thermal::useRealForTesting() {
    {
        std::lock_guard guard(thermalMutex);
        fixture.reset();
        ++generation;
    }
    released.notify_all();
}

}  // namespace orvo
