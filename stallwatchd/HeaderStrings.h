// The report header lines that the daemon builds once at start-up and copies into every capture:
// each a 100-byte buffer that always ends with a NUL within its 100 bytes (a longer text is cut).
#pragma once

#include <string>

#include "platform/kernel/SystemFacts.h"

namespace stallwatch {

struct HeaderStrings {
    static constexpr std::size_t kLineSize = 100;

    char bugTypeLine[kLineSize] = {};
    char osVersionLine[kLineSize] = {};
    char deviceKeyLine[kLineSize] = {};
    char udidLine[kLineSize] = {};
    orvo::SystemFacts uname;

    // From the OS version string, the device-properties service and the carrier-settings file.
    static HeaderStrings build();
    static void copyLine(char (&line)[kLineSize], const std::string& text);
};

// The OS version string of the crash-reporting support: "<product version> (<build>)".
std::string osVersionString();

}  // namespace stallwatch
