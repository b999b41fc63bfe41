#include "platform/kernel/ApplicationRegistry.h"

#include <mutex>

namespace orvo {

namespace {

std::mutex registryMutex;
ApplicationRegistry::Records records;  // guarded by registryMutex

}  // namespace

std::optional<ApplicationRegistry::AppRecord> ApplicationRegistry::appRecord(
    const std::string& bundleIdentifier) {
    std::lock_guard guard(registryMutex);
    auto found = records.apps.find(bundleIdentifier);
    return found == records.apps.end() ? std::nullopt : std::optional(found->second);
}

std::optional<ApplicationRegistry::PluginRecord> ApplicationRegistry::pluginRecord(
    const std::string& bundleIdentifier) {
    std::lock_guard guard(registryMutex);
    auto found = records.plugins.find(bundleIdentifier);
    return found == records.plugins.end() ? std::nullopt : std::optional(found->second);
}

void ApplicationRegistry::useFixtureForTesting(Records given) {
    std::lock_guard guard(registryMutex);
    records = std::move(given);
}

void ApplicationRegistry::useRealForTesting() {
    std::lock_guard guard(registryMutex);
    records = {};
}

}  // namespace orvo
