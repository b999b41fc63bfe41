/*
 * Keeps app and plug-in records in two maps behind one mutex and looks them up by exact bundle
 * identifier. Installing a fixture replaces both maps at once, and the real form is simply the
 * empty maps.
 */
#include "platform/kernel/ApplicationRegistry.h"

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex registryMutex;
ApplicationRegistry::Records records ORVO_GUARDED_BY(registryMutex);

}  // namespace

std::optional<ApplicationRegistry::AppRecord> ApplicationRegistry::appRecord(
    const std::string& bundleIdentifier) {
    MutexLock guard(registryMutex);
    auto found = records.apps.find(bundleIdentifier);
    // Copies the record while the lock is held, so the caller's copy stays valid when the records
    // are replaced.
    return found == records.apps.end() ? std::nullopt : std::optional(found->second);
}

std::optional<ApplicationRegistry::PluginRecord> ApplicationRegistry::pluginRecord(
    const std::string& bundleIdentifier) {
    MutexLock guard(registryMutex);
    auto found = records.plugins.find(bundleIdentifier);
    return found == records.plugins.end() ? std::nullopt : std::optional(found->second);
}

void ApplicationRegistry::useFixtureForTesting(Records given) {
    MutexLock guard(registryMutex);
    records = std::move(given);
}

void ApplicationRegistry::useRealForTesting() {
    MutexLock guard(registryMutex);
    records = {};
}

}  // namespace orvo
