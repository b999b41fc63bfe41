// orvo::ThreadPriority: fixed real-time priority and a CPU guard for the calling thread.
//
// setFixed(priority) asks for first-in-first-out scheduling at `priority` (clamped to the range
// the system offers), keeping the thread's other scheduling parameters as read back. It is done
// only when real time is allowed (setRealTimeAllowed(true); off by default and in tests, so a
// spinning thread can never starve the machine) and the process is permitted (CAP_SYS_NICE or
// RLIMIT_RTPRIO); otherwise the call does nothing and says why in its error (EPERM).
//
// limitCpu(percent, refillMs): Linux has no per-thread CPU percentage. When the thread runs at a
// real-time priority, RLIMIT_RTTIME is set so that a runaway real-time thread that never blocks is
// stopped by the kernel (soft limit: refillMs × percent / 100 × 100, at least one second of CPU
// without blocking); the percentage itself is unavailable and reported as ENOTSUP.
//
// Threads: both act on the calling thread (the limit is per process). Errors are Status values in
// kPosixErrorDomain; callers log them and go on.
#pragma once

#include "platform/core/Result.h"

namespace orvo {

class ThreadPriority {
public:
    static void setRealTimeAllowed(bool allowed);
    static bool realTimeAllowed();

    static Status setFixed(int priority);
    static Status limitCpu(int percent, int refillMs);
};

}  // namespace orvo
