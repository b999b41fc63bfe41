// orvo::Thermal: the platform's thermal notification level and its thermal sensor values.
//
// Linux's thermal zones are not the phone's notification levels, so the real form answers level
// 0 and no sensor values. A test gives both with useFixtureForTesting(), optionally blocking each
// read until releaseForTesting() (or the block's limit) to show a caller's time-out;
// useRealForTesting() returns to the real form. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace orvo {

class Thermal {
public:
    struct Fixture {
        std::int32_t level = 0;
        std::vector<std::int64_t> sensorValues;
        std::chrono::milliseconds block{0};
    };

    static std::int32_t level();
    static std::vector<std::int64_t> sensorValues();

    static void useFixtureForTesting(Fixture fixture);
    static void releaseForTesting();
    static void useRealForTesting();
};

}  // namespace orvo
