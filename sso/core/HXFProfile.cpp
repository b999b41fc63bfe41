/*
 * Brackets an operation with two log lines: the caller keeps the start time returned by the first
 * call and hands it to the second, so no state is held here and timings may nest or overlap.
 */
#include "sso/core/HXFProfile.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "sso/core/HXFLog.h"

double HXFProfileCurrentTime() {
    return std::chrono::duration<double>(orvo::Clock::monotonic()).count();
}

double HXFProfileStart(const char* function, const char* file, unsigned long line, const char* tag,
                       const char* name) {
    // Read before the opening line is logged, so the cost of that line counts towards the
    // duration; the closing line's does not.
    const double start = HXFProfileCurrentTime();
    if (name == nullptr) {
        HXFLog(kHXFLogKindProfile, function, file, line, tag, "{");
    } else {
        HXFLog(kHXFLogKindProfile, function, file, line, tag, "<%s> { ", name);
    }
    return start;
}

void HXFProfileEnd(const char* function, const char* file, unsigned long line, const char* tag,
                   const char* name, double start) {
    const double seconds = HXFProfileCurrentTime() - start;
    if (name == nullptr) {
        HXFLog(kHXFLogKindProfile, function, file, line, tag, "} duration: %g seconds", seconds);
    } else {
        HXFLog(kHXFLogKindProfile, function, file, line, tag, "} <%s> duration: %g seconds", name,
               seconds);
    }
}
