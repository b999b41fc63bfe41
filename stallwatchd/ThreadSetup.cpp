/*
 * Gives the calling thread its priority first and its CPU limit second, logging a refusal instead
 * of returning it.
 */
#include "stallwatchd/ThreadSetup.h"

#include "platform/kernel/ThreadPriority.h"
#include "stallwatchd/DaemonLog.h"

namespace stallwatch {

namespace {

// An error without a description gives an empty string.
std::string reason(const orvo::Status& status) {
    auto found = status.error().userInfo.find(orvo::kLocalizedDescriptionKey);
    return found == status.error().userInfo.end() ? "" : found->second.description();
}

}  // namespace

void setWatcherThreadPriority() {
    if (!orvo::ThreadPriority::realTimeAllowed()) {
        return;  // the settings keep every thread at ordinary priority
    }
    // Without the fixed priority the CPU limit is not attempted; a refused limit leaves the
    // priority in place.
    if (auto status = orvo::ThreadPriority::setFixed(46); !status) {
        DaemonLog::log(2, "setWatcherThreadPriority: %s", reason(status).c_str());
        return;
    }
    if (auto status = orvo::ThreadPriority::limitCpu(70, 30); !status) {
        DaemonLog::log(2, "setWatcherThreadPriority: CPU limit: %s", reason(status).c_str());
    }
}

}  // namespace stallwatch
