/*
 * Formats the message on the stack, then sends it through a SystemLog made for that call, keeping
 * no state between calls.
 */
#include "stallwatchd/reports/ReportLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/syslog/SystemLog.h"

namespace stallwatch {

void ReportLog::write(int priority, const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    orvo::SystemLog("stallwatchd").send(priority, message);
}

}  // namespace stallwatch
