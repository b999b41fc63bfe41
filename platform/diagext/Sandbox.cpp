/*
 * Maps extension and app identifiers to container folders under the device root and creates those
 * folders. component() first makes each identifier a single folder name; containerFor() only
 * computes a path, and prepareContainer() must run before anything can use it. Inside the runner,
 * containerPath() takes the answer from the environment its launcher set.
 */
#include "platform/diagext/Sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"

namespace orvo::diagext {
namespace {

constexpr const char* kApplicationContainers = "/var/mobile/Containers/Data/Application/";
constexpr const char* kExtensionContainers = "/var/mobile/Containers/Data/PluginKitPlugin/";

// "a/b" becomes "a_b", "../x" becomes "_.._x" and an empty identifier "_", so the result never
// names a parent folder or adds a level.
std::string component(std::string_view identifier) {
    std::string name(identifier);
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    if (name.empty() || name.front() == '.') {
        name.insert(0, "_");
    }
    return name;
}

}  // namespace

std::optional<std::string> Sandbox::containerPath(pid_t pid) {
    const char* container = std::getenv(kContainerVariable);
    // An empty variable counts as no container.
    if (pid != ::getpid() || !container || !*container) {
        return std::nullopt;
    }
    return std::string(container);
}

std::optional<std::string> Sandbox::applicationDataContainer(std::string_view applicationId) {
    // Refused here because component() would turn it into "_", a real folder name.
    if (applicationId.empty()) {
        return std::nullopt;
    }
    std::string path = DeviceRoot::path(kApplicationContainers + component(applicationId));
    return Files::isDirectory(path) ? std::optional(path) : std::nullopt;
}

std::string Sandbox::sharedResourcesDirectory() {
    return DeviceRoot::homePath();
}

std::string Sandbox::containerFor(std::string_view extensionId, std::string_view applicationId) {
    return applicationId.empty()
               ? DeviceRoot::path(kExtensionContainers + component(extensionId))
               : DeviceRoot::path(kApplicationContainers + component(applicationId));
}

Status Sandbox::prepareContainer(const std::string& path) {
    // The outer folder comes first, since the others lie inside it; the first failure is returned
    // and what was already made stays.
    if (Status made = Files::ensurePrivateFolder(path); !made) {
        return made;
    }
    for (const char* inside : {"Library", "tmp"}) {
        if (Status created = Files::createDirectory(std::filesystem::path(path) / inside);
            !created.ok()) {
            return created;
        }
    }
    return Status::success();
}

}  // namespace orvo::diagext
