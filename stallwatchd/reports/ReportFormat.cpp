/*
 * Formats into a fixed stack buffer with vsnprintf, which cuts a long text and still ends it
 * properly.
 */
#include "stallwatchd/reports/ReportFormat.h"

#include <cstdarg>
#include <cstdio>

namespace stallwatch {

std::string formatText(const char* pattern, ...) {
    char text[4096];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

}  // namespace stallwatch
