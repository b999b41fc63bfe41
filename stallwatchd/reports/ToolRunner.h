// runToolWithTimeout: a diagnostic tool's output about a process.
//
// The tool is started with posix_spawn (no shell) as "<tool> <pid>", its standard output read in
// chunks of up to 4096 bytes (bytes outside ASCII shown as "?") and the tool reaped. When it has
// not finished when the time-out passes, the tool is killed (SIGKILL) and the result is
// "Timeout executing '<tool>'"; the reading goes on into state it shares with the caller and is
// dropped. Failures give "Unable to open '%s' (errno %d)", "\nError reading output from '%s'
// (errno %d)" or "\nError closing pipe of '%s' (errno %d)". Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace stallwatch {

std::string runToolWithTimeout(const std::string& toolPath, pid_t pid,
                               std::uint32_t timeoutSeconds);

}  // namespace stallwatch
