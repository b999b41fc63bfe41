// orvo::ProcessNames: the kernel's name of a process and whether it still exists, from /proc.
//
// name() is the process's command name (/proc/<pid>/comm, at most 15 bytes on Linux) without the
// newline; none when the process does not exist (or has been reaped) or the file cannot be read.
// A test may answer for chosen pids with setNameForTesting() (an empty optional makes the pid
// unknown); clearForTesting() forgets every answer. Thread-safe.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>

namespace orvo {

class ProcessNames {
public:
    static std::optional<std::string> name(pid_t pid);

    static void setNameForTesting(pid_t pid, std::optional<std::string> name);
    static void clearForTesting();
};

}  // namespace orvo
