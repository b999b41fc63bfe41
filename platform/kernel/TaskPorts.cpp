/*
 * Turns pids into task handles and back by a plain cast, after a pidfd has been opened and closed
 * at once to show that the process exists. read() skips that check and leaves a missing process to
 * process_vm_readv's error.
 */
#include "platform/kernel/TaskPorts.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvo {

namespace {

Error failure(int code, const char* what) {
    return Error{
        kPosixErrorDomain,
        code,
        {{kLocalizedDescriptionKey, Value(std::string(what) + ": " + std::strerror(code))}}};
}

Status alive(pid_t pid) {
    // pidfd_open answers EINVAL for such pids, so they are turned into ESRCH here.
    if (pid <= 0) {
        return failure(ESRCH, "task");
    }
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        return failure(errno, "task");
    }
    ::close(static_cast<int>(fd));
    return Status::success();
}

}  // namespace

Result<std::uint32_t> TaskPorts::forPid(pid_t pid) {
    if (auto checked = alive(pid); !checked) {
        return checked.error();
    }
    return static_cast<std::uint32_t>(pid);
}

Result<pid_t> TaskPorts::pidFor(std::uint32_t task) {
    auto pid = static_cast<pid_t>(task);
    // Larger handles are refused before the kernel is asked; 0xFFFFFFFF, for one, would become pid
    // -1.
    if (task > 0x3FFFFFFF) {
        return failure(ESRCH, "task");
    }
    if (auto checked = alive(pid); !checked) {
        return checked.error();
    }
    return pid;
}

Result<Data> TaskPorts::read(std::uint32_t task, std::uint64_t address, std::size_t size) {
    if (size > kMaxRead) {
        return failure(EINVAL, "task memory");
    }
    Data bytes(size);
    if (size == 0) {
        return bytes;
    }
    iovec local{bytes.data(), size};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size};
    ssize_t n = ::process_vm_readv(static_cast<pid_t>(task), &local, 1, &remote, 1, 0);
    if (n < 0) {
        return failure(errno, "task memory");
    }
    // The call may copy only part of a range; the partial bytes are dropped rather than returned.
    if (static_cast<std::size_t>(n) != size) {
        return failure(EIO, "task memory");
    }
    return bytes;
}

}  // namespace orvo
