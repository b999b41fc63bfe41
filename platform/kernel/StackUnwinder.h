// orvo::StackUnwinder: the user stacks of another process's threads, unwound with elfutils'
// libdwfl, and the names of code addresses in a process.
//
// unwind(pid) attaches to the process (ptrace: it needs the permission to trace it — the same
// user with a permissive ptrace scope, or CAP_SYS_PTRACE), stops each thread for the time its
// stack is read, takes up to maxFrames program counters per thread (innermost first; the later
// ones are return addresses) and the loaded images (start address and the first 16 bytes of
// their build id), then detaches. Errors: EPERM when the process may not be traced, ESRCH when it
// is gone, EIO for another unwinding failure (kPosixErrorDomain, libdwfl's text in the
// description). nameOf() reports the process's images without attaching and gives the symbol
// containing an address. Thread-safe (every call has its own libdwfl session).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/kernel/StackshotRecords.h"

namespace orvo {

class StackUnwinder {
public:
    struct Stacks {
        std::map<pid_t, std::vector<std::uint64_t>> framesByThread;
        std::vector<stackshot::LoadInfo> images;
    };

    static Result<Stacks> unwind(pid_t pid, std::size_t maxFrames = 128);
    static std::optional<std::string> nameOf(pid_t pid, std::uint64_t address);
};

}  // namespace orvo
