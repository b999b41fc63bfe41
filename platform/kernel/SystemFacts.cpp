/*
 * Answers a test's record when one is set and otherwise asks the kernel, with the mutex released
 * before the system call.
 */
#include "platform/kernel/SystemFacts.h"

#include <sys/utsname.h>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex fixtureMutex;
std::optional<SystemFacts> fixture ORVO_GUARDED_BY(fixtureMutex);

}  // namespace

SystemFacts SystemFacts::uname() {
    {
        MutexLock guard(fixtureMutex);
        if (fixture) {
            return *fixture;
        }
    }
    utsname record{};
    // The leading colons reach the C function, which the member of the same name would otherwise
    // hide.
    if (::uname(&record) != 0) {
        return {};
    }
    return {record.sysname, record.nodename, record.release, record.version, record.machine};
}

void SystemFacts::setForTesting(std::optional<SystemFacts> facts) {
    MutexLock guard(fixtureMutex);
    fixture = std::move(facts);
}

}  // namespace orvo
