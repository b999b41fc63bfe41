#include "platform/kernel/DynamicLinkerInfo.h"

#include <mutex>

namespace orvo {

namespace {

std::mutex linkerMutex;
std::map<std::uint32_t, std::variant<DynamicLinkerInfo::Record, Error>>
    fixtures;  // guarded by linkerMutex

}  // namespace

Result<DynamicLinkerInfo::Record> DynamicLinkerInfo::forTask(std::uint32_t task) {
    std::lock_guard guard(linkerMutex);
    auto found = fixtures.find(task);
    if (found == fixtures.end()) {
        return Record{};
    }
    if (const Error* error = std::get_if<Error>(&found->second)) {
        return *error;
    }
    return std::get<Record>(found->second);
}

void DynamicLinkerInfo::useFixtureForTesting(
    std::map<std::uint32_t, std::variant<Record, Error>> byTask) {
    std::lock_guard guard(linkerMutex);
    fixtures = std::move(byTask);
}

void DynamicLinkerInfo::useRealForTesting() {
    std::lock_guard guard(linkerMutex);
    fixtures.clear();
}

}  // namespace orvo
