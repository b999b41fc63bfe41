/*
 * Raises the calling thread to SCHED_FIFO when a process-wide switch, off at start, permits it,
 * and puts a limit on real-time CPU use. Turning the switch off only blocks later calls; threads
 * already raised keep their priority.
 */
#include "platform/kernel/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace orvo {

namespace {

std::atomic<bool> allowed{false};

Error failure(int code, const std::string& what) {
    return Error{kPosixErrorDomain,
                 code,
                 {{kLocalizedDescriptionKey, Value(what + ": " + std::strerror(code))}}};
}

}  // namespace

void ThreadPriority::setRealTimeAllowed(bool value) {
    allowed = value;
}

bool ThreadPriority::realTimeAllowed() {
    return allowed;
}

Status ThreadPriority::setFixed(int priority) {
    if (!allowed) {
        return failure(EPERM, "real-time scheduling is not allowed by the settings");
    }
    int policy = 0;
    sched_param parameters{};
    if (int code = pthread_getschedparam(pthread_self(), &policy, &parameters)) {
        return failure(code, "pthread_getschedparam");
    }
    // Linux's range for SCHED_FIFO is 1 to 99, so 0 becomes 1 and 150 becomes 99 instead of
    // failing.
    parameters.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO),
                                           sched_get_priority_max(SCHED_FIFO));
    if (int code = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters)) {
        return failure(code, "pthread_setschedparam");
    }
    return Status::success();
}

Status ThreadPriority::limitCpu(int percent, int refillMs) {
    int policy = sched_getscheduler(0);
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        // Milliseconds times percent times 10 gives microseconds: 5000 ms at 50 percent is
        // 2,500,000, while 100 ms at 50 percent is 50,000 and is raised to the one-second floor.
        rlim_t micros = std::max<rlim_t>(1'000'000, static_cast<rlim_t>(refillMs) * percent * 10);
        // Reaching the soft limit brings SIGXCPU, and the hard limit, one second later, SIGKILL.
        rlimit limit{micros, micros + 1'000'000};
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            return failure(errno, "setrlimit(RLIMIT_RTTIME)");
        }
    }
    return failure(ENOTSUP, "a per-thread CPU percentage is unavailable on this system");
}

}  // namespace orvo
