/*
 * Looks up a task's answer in a mutex-guarded map whose entries hold either a record or an error.
 * A task without an entry succeeds with the default record, so a failure occurs only where a test
 * has installed one.
 */
#include "platform/kernel/DynamicLinkerInfo.h"

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex linkerMutex;
std::map<std::uint32_t, std::variant<DynamicLinkerInfo::Record, Error>> fixtures
    ORVO_GUARDED_BY(linkerMutex);

}  // namespace

Result<DynamicLinkerInfo::Record> DynamicLinkerInfo::forTask(std::uint32_t task) {
    MutexLock guard(linkerMutex);
    auto found = fixtures.find(task);
    if (found == fixtures.end()) {
        return Record{};
    }
    // get_if() yields null when the entry holds a Record, which makes the std::get below certain
    // to match.
    if (const Error* error = std::get_if<Error>(&found->second)) {
        return *error;
    }
    return std::get<Record>(found->second);
}

void DynamicLinkerInfo::useFixtureForTesting(
    std::map<std::uint32_t, std::variant<Record, Error>> byTask) {
    MutexLock guard(linkerMutex);
    fixtures = std::move(byTask);
}

void DynamicLinkerInfo::useRealForTesting() {
    MutexLock guard(linkerMutex);
    fixtures.clear();
}

}  // namespace orvo
