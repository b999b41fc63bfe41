// orvo::TaskPorts: tasks of other processes by pid, and reads of their memory.
//
// A task is named by a 32-bit handle: on Linux the pid itself, checked to name a live process
// through a pidfd (pidfd_open), so a handle stands for the process it was looked up for as long
// as that process lives. forPid() and pidFor() fail with ESRCH for a process that is gone (or
// the pidfd error). read() copies bytes of the task's address space with process_vm_readv; it
// needs the permission to trace the process (the same user and a permissive ptrace scope, or the
// caller is its parent) and fails with EFAULT for an unmapped range, EPERM without the
// permission, EIO for a short read, EINVAL for a size above kMaxRead. Thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo {

class TaskPorts {
public:
    static constexpr std::size_t kMaxRead = 16 * 1024 * 1024;

    static Result<std::uint32_t> forPid(pid_t pid);
    static Result<pid_t> pidFor(std::uint32_t task);
    static Result<Data> read(std::uint32_t task, std::uint64_t address, std::size_t size);
};

}  // namespace orvo
