// stallwatchd's log: every message goes to the system log under the facility "stallwatchd".
//
// log(level, ...) writes a printf-style message when the daemon's log level reaches `level`;
// level 0 is always written (errors and hang decisions). Messages longer than 1023 bytes are cut.
// Thread-safe (one system-log connection per thread).
#pragma once

#include <atomic>

namespace stallwatch {

class DaemonLog {
public:
    static void setLevel(int level) { level_ = level; }
    static int level() { return level_; }

    [[gnu::format(printf, 2, 3)]] static void log(int level, const char* format, ...);

private:
    static inline std::atomic<int> level_{0};
};

}  // namespace stallwatch
