/*
 * Works out the root folder afresh on each call and forms device paths by joining strings. root()
 * chooses between the testing root and the environment under the mutex and trims the result;
 * path() puts it before a device path, and the named folders are built on path().
 */
#include "platform/core/DeviceRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

Mutex gMutex;
std::string gTestingRoot ORVO_GUARDED_BY(gMutex);  // empty: use the environment

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers, so an empty ORVO_ROOT falls
    // through to the next choice.
    return value ? value : "";
}

std::string homeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    // Holds the strings that the entry points to, so it must outlive the copy made on return. A
    // failed lookup leaves found null and gives an empty home.
    std::vector<char> buffer(16 * 1024);
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    return found && found->pw_dir ? found->pw_dir : "";
}

std::string rootFromEnvironment() {
    if (std::string root = environment("ORVO_ROOT"); !root.empty()) {
        return root;
    }
    if (std::string data = environment("XDG_DATA_HOME"); !data.empty()) {
        return data + "/orvo";
    }
    return homeFolder() + "/.local/share/orvo";
}

std::string withoutTrailingSlashes(std::string path) {
    // Stops at one character so that "/" survives; "/data//" becomes "/data".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

std::string DeviceRoot::root() {
    MutexLock lock(gMutex);
    return withoutTrailingSlashes(gTestingRoot.empty() ? rootFromEnvironment() : gTestingRoot);
}

std::string DeviceRoot::path(std::string_view devicePath) {
    // For an empty or all-slash path the search gives npos, which min() cuts to the length.
    // "//var/tmp" becomes "var/tmp".
    devicePath.remove_prefix(std::min(devicePath.find_first_not_of('/'), devicePath.size()));
    std::string base = root();
    // A root of "/" already ends in the separator.
    if (base != "/") {
        base += '/';
    }
    return base + std::string(devicePath);
}

std::string DeviceRoot::homePath() {
    return path("/var/mobile");
}

std::string DeviceRoot::libraryPath() {
    return homePath() + "/Library";
}

std::string DeviceRoot::applicationSupportPath() {
    return libraryPath() + "/Application Support";
}

void DeviceRoot::setForTesting(std::string root) {
    MutexLock lock(gMutex);
    gTestingRoot = std::move(root);
}

}  // namespace orvo
