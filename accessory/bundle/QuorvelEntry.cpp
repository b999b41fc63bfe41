// The accessory bundle's principal-class factory, looked up by the loadable-bundle facility.
#include <cstring>

#include "accessory/bundle/KVWiFiUnconfiguredAccessoryBrowserManager.h"

extern "C" __attribute__((visibility("default"))) const void* OrvoBundlePrincipalClass(
    const char* className) {
    const auto& managerClass = KVWiFiUnconfiguredAccessoryBrowserManager::managerClass();
    if (className == nullptr || std::strcmp(className, managerClass.name) != 0) {
        return nullptr;
    }
    return &managerClass;
}
