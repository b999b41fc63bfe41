// orvo::Date: a point in time, as seconds (with fraction) since 1970-01-01T00:00:00Z.
//
// A plain value, freely copied between threads. `now()` reads the wall clock through
// orvo::Clock, so a test that installs a fixed clock sees fixed dates.
#pragma once

#include <compare>

namespace orvo {

class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
    static constexpr double kSecondsFrom1970To2001 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now();
    static constexpr Date fromReferenceDate(double secondsSince2001) {
        return Date(secondsSince2001 + kSecondsFrom1970To2001);
    }

    constexpr double secondsSince1970() const { return seconds_; }
    constexpr double secondsSinceReferenceDate() const { return seconds_ - kSecondsFrom1970To2001; }
    constexpr Date addingSeconds(double s) const { return Date(seconds_ + s); }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;

private:
    double seconds_ = 0;
};

}  // namespace orvo
