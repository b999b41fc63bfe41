/*
 * Both logs make a SystemLog for each message; only levelled() checks the process-wide limit
 * first.
 */
#include "platform/diagext/ExtensionLog.h"

#include <atomic>
#include <cerrno>

#include "platform/syslog/SystemLog.h"

namespace orvo::diagext {
namespace {

constexpr int kNotice = 5;
std::atomic<int> gMaximumLevel{kNotice};

}  // namespace

void ExtensionLog::plain(std::string_view message) {
    SystemLog(program_invocation_short_name).send(kNotice, message);
}

void ExtensionLog::levelled(int level, std::string_view message) {
    // Lower numbers are more severe: with the limit at 5, level 3 is sent and level 6 is dropped.
    if (level <= gMaximumLevel.load()) {
        SystemLog(kCategory).send(level, message);
    }
}

int ExtensionLog::maximumLevel() {
    return gMaximumLevel.load();
}

void ExtensionLog::setMaximumLevel(int level) {
    gMaximumLevel.store(level);
}

}  // namespace orvo::diagext
