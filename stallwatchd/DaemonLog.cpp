/*
 * Formats a message on the caller's stack and sends it over a connection that each thread opens at
 * its first written message.
 */
#include "stallwatchd/DaemonLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/syslog/SystemLog.h"

namespace stallwatch {

void DaemonLog::log(int level, const char* format, ...) {
    // Tested first, so a suppressed message costs no formatting.
    if (level > level_) {
        return;
    }
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    thread_local orvo::SystemLog systemLog("stallwatchd");
    systemLog.send(level == 0 ? 5 : 7, text);
}

}  // namespace stallwatch
