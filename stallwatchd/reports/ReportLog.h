// The report library's system-log messages, under the facility "stallwatchd".
//
// write() formats a printf-style message (cut at 1023 bytes) and sends it at a syslog priority.
// Callers send it only from blocks given to TolvaneErrorReport::logSafely(), so that a system log
// that hangs stops the library's logging instead of the report. Any thread.
#pragma once

namespace stallwatch {

class ReportLog {
public:
    static constexpr int kError = 3;
    static constexpr int kWarning = 4;
    static constexpr int kNotice = 5;

    [[gnu::format(printf, 2, 3)]] static void write(int priority, const char* format, ...);
};

}  // namespace stallwatch
