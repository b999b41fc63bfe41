/*
 * Keeps the map from identifiers to extension services that the whole process shares. Registering,
 * unregistering and lookup each take the same mutex for their whole run.
 */
#include "platform/remoteview/UIExtensionService.h"

#include <map>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex registryMutex;
std::map<std::string, std::shared_ptr<UIExtensionService>>& registry()
    ORVO_REQUIRES(registryMutex) {
    // Allocated on first use and never deleted, so the map stays usable while other static objects
    // are being destroyed at exit.
    static auto* services = new std::map<std::string, std::shared_ptr<UIExtensionService>>();
    return *services;
}

}  // namespace

void UIExtensionService::registerService(const std::string& identifier,
                                         std::shared_ptr<UIExtensionService> service) {
    MutexLock lock(registryMutex);
    // Registering an identifier again replaces the earlier service.
    registry()[identifier] = std::move(service);
}

void UIExtensionService::unregisterService(const std::string& identifier) {
    MutexLock lock(registryMutex);
    // An unknown identifier is ignored. A host that already found the service keeps it alive
    // through its own pointer.
    registry().erase(identifier);
}

std::shared_ptr<UIExtensionService> UIExtensionService::registered(const std::string& identifier) {
    MutexLock lock(registryMutex);
    const auto found = registry().find(identifier);
    // The pointer is copied while the lock is held, so a concurrent unregister cannot destroy the
    // service under the caller.
    return found == registry().end() ? nullptr : found->second;
}

}  // namespace orvo
