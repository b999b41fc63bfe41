// The lock that keeps one daemon per device root: an exclusive flock(2) on
// "<root>/var/run/stallwatchd/stallwatchd.lock" (file 0600, folder 0700 and the daemon's own).
//
// acquire() never waits: when another process (or another acquire() in this one) holds the lock it
// fails with EBUSY, touching nothing but the folder and the lock file. The lock is held for the
// life of the returned object and released by the kernel if the process ends. Any thread.
#pragma once

#include <string>

#include "platform/core/Result.h"

namespace stallwatch {

inline constexpr const char* kLockFolder = "/var/run/stallwatchd";
inline constexpr const char* kLockFileName = "stallwatchd.lock";

class InstanceLock {
public:
    static orvo::Result<InstanceLock> acquire();

    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace stallwatch
