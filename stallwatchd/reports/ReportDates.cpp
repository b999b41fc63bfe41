/*
 * Walks the pattern itself and hands strftime one conversion at a time, so that milliseconds,
 * which strftime cannot print, can be mixed into the text.
 */
#include "stallwatchd/reports/ReportDates.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace stallwatch {

namespace {

// The last second of year 9999: times from records beyond it (or not numbers) hold no date.
constexpr double kLatestSeconds = 253'402'300'799;

}  // namespace

std::string localText(double secondsSince1970, const char* pattern) {
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > kLatestSeconds) {
        secondsSince1970 = 0;
    }
    // Rounding down keeps the fraction positive before 1970: -0.25 becomes second -1 and 750 ms.
    double whole = std::floor(secondsSince1970);
    auto seconds = static_cast<std::time_t>(whole);
    int milliseconds = static_cast<int>((secondsSince1970 - whole) * 1000.0);
    if (milliseconds > 999) {
        milliseconds = 999;
    }
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // A lone percent sign at the end of the pattern is copied as it stands.
        if (p[0] != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        ++p;
        char piece[64];
        if (*p == 'F') {
            std::snprintf(piece, sizeof piece, "%03d", milliseconds);
        } else {
            const char conversion[3] = {'%', *p, '\0'};
            // On a result of 0 strftime leaves the buffer unspecified, so the piece is emptied.
            if (std::strftime(piece, sizeof piece, conversion, &local) == 0) {
                piece[0] = '\0';
            }
        }
        out += piece;
    }
    return out;
}

}  // namespace stallwatch
