#include "platform/kernel/SystemFacts.h"

#include <sys/utsname.h>

#include <mutex>

namespace orvo {

namespace {

std::mutex fixtureMutex;
std::optional<SystemFacts> fixture;  // guarded by fixtureMutex

}  // namespace

SystemFacts SystemFacts::uname() {
    {
        std::lock_guard guard(fixtureMutex);
        if (fixture) {
            return *fixture;
        }
    }
    utsname record{};
    if (::uname(&record) != 0) {
        return {};
    }
    return {record.sysname, record.nodename, record.release, record.version, record.machine};
}

void SystemFacts::setForTesting(std::optional<SystemFacts> facts) {
    std::lock_guard guard(fixtureMutex);
    fixture = std::move(facts);
}

}  // namespace orvo
