#include "platform/remoteview/UIExtensionService.h"

#include <map>
#include <mutex>

namespace orvo {

namespace {

std::mutex registryMutex;
// guarded by registryMutex
std::map<std::string, std::shared_ptr<UIExtensionService>>& registry() {
    static auto* services = new std::map<std::string, std::shared_ptr<UIExtensionService>>();
    return *services;
}

}  // namespace

void UIExtensionService::registerService(const std::string& identifier,
                                         std::shared_ptr<UIExtensionService> service) {
    std::lock_guard lock(registryMutex);
    registry()[identifier] = std::move(service);
}

void UIExtensionService::unregisterService(const std::string& identifier) {
    std::lock_guard lock(registryMutex);
    registry().erase(identifier);
}

std::shared_ptr<UIExtensionService> UIExtensionService::registered(const std::string& identifier) {
    std::lock_guard lock(registryMutex);
    const auto found = registry().find(identifier);
    return found == registry().end() ? nullptr : found->second;
}

}  // namespace orvo
