/*
 * Keeps one process-wide flag that starts from the environment or the build type.
 */
#include "platform/store/QueueCheck.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace orvo::store::detail {

namespace {

// Text other than "0" turns checking on, even "false".
bool initialSetting() {
    if (const char* setting = std::getenv("ORVO_STORE_QUEUE_CHECKS")) {
        return std::strcmp(setting, "0") != 0;
    }
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

// Initialised once, at the first call, even with several threads.
std::atomic<bool>& setting() {
    static std::atomic<bool> on{initialSetting()};
    return on;
}

}  // namespace

bool QueueCheck::enabled() {
    return setting().load(std::memory_order_relaxed);
}

void QueueCheck::setEnabled(bool on) {
    setting().store(on, std::memory_order_relaxed);
}

}  // namespace orvo::store::detail
