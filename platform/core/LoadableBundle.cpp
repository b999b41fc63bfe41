/*
 * Finds bundle folders, keeps one object for each in a process-wide registry and opens their
 * modules on demand. withIdentifier() walks the search folders and passes candidates to
 * withPath(), which reads the information file and registers the bundle. principalClass() goes
 * through load(), which runs openModule() at most once, and then calls the factory found there.
 * registryMutex guards the registry, while each bundle's mutex_ guards its load state, so a slow
 * module load does not hold up lookups.
 */
#include "platform/core/LoadableBundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex registryMutex;
// Bundles live for the whole process, like their modules.
std::map<std::string, std::shared_ptr<LoadableBundle>>& registry() ORVO_REQUIRES(registryMutex) {
    // Allocated and never deleted, so the map is not destroyed at exit while other threads or
    // static objects may still use it.
    static auto* bundles = new std::map<std::string, std::shared_ptr<LoadableBundle>>();
    return *bundles;
}

std::optional<Dictionary> readInfo(const std::string& folderPath) {
    const auto bytes = Files::read(folderPath + "/Info.plist");
    if (!bytes) {
        return std::nullopt;
    }
    auto value = PropertyList::parse(*bytes);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

// Environment folders come first and so win over the system folder; empty entries are dropped, so
// "/a::/b" gives /a, /b and then the system folder.
std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("ORVO_FRAMEWORK_PATH"); path != nullptr) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto folder = rest.substr(0, colon);
            if (!folder.empty()) {
                folders.emplace_back(folder);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    folders.push_back(DeviceRoot::path("/System/Library/Frameworks"));
    return folders;
}

Error bundleError(LoadableBundleError code, std::string description) {
    return Error{kLoadableBundleErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

}  // namespace

LoadableBundle::LoadableBundle(std::string folderPath, Dictionary info)
    : folderPath_(std::move(folderPath)), info_(std::move(info)) {}

std::shared_ptr<LoadableBundle> LoadableBundle::withPath(const std::string& folderPath) {
    std::error_code ignored;
    // Links and different spellings of one folder end up as one registry key. The weak form also
    // accepts a path that does not exist; readInfo() then turns it down.
    auto canonical = std::filesystem::weakly_canonical(folderPath, ignored).string();
    if (canonical.empty()) {
        canonical = folderPath;
    }
    // Held from lookup to insertion, so two threads asking for one new folder cannot make two
    // objects. A failure is not recorded, and a later call reads the folder again.
    MutexLock lock(registryMutex);
    auto& bundles = registry();
    if (const auto found = bundles.find(canonical); found != bundles.end()) {
        return found->second;
    }
    auto info = readInfo(canonical);
    if (!info) {
        return nullptr;
    }
    std::shared_ptr<LoadableBundle> bundle(new LoadableBundle(canonical, std::move(*info)));
    bundles.emplace(canonical, bundle);
    return bundle;
}

std::shared_ptr<LoadableBundle> LoadableBundle::withIdentifier(const std::string& identifier) {
    for (const auto& folder : searchFolders()) {
        const auto names = Files::list(folder);
        if (!names) {
            continue;
        }
        for (const auto& name : *names) {
            const auto candidate = folder + "/" + name;
            if (!Files::isDirectory(candidate) || !Files::exists(candidate + "/Info.plist")) {
                continue;
            }
            // Candidates that do not match stay registered too, so later searches do not read
            // their information files again.
            auto bundle = withPath(candidate);
            if (bundle && bundle->identifier() == identifier) {
                return bundle;
            }
        }
    }
    return nullptr;
}

std::string LoadableBundle::infoText(const char* key) const {
    const auto found = info_.find(key);
    if (found == info_.end() || !found->second.isText()) {
        return {};
    }
    return *found->second.text();
}

Status LoadableBundle::load() {
    MutexLock lock(mutex_);
    if (!loadTried_) {
        // Set before the attempt, whose outcome is final: a failed load is not tried again.
        loadTried_ = true;
        loadError_ = openModule().errorIfAny();
    }
    return loadError_;
}

Status LoadableBundle::openModule() {
    const auto executable = infoText("CFBundleExecutable");
    if (executable.empty()) {
        return bundleError(kBundleHasNoCode, folderPath_ + " has no CFBundleExecutable");
    }
    const auto modulePath = folderPath_ + "/" + executable;
    // Never closed: classes and functions of the module may be in use until the process ends.
    void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = ::dlerror();
        return bundleError(kBundleModuleNotLoaded, reason != nullptr ? reason : modulePath);
    }
    auto factory = reinterpret_cast<PrincipalClassFactory>(::dlsym(module, kPrincipalClassFactory));
    if (factory == nullptr) {
        return bundleError(kBundleFactoryMissing,
                           modulePath + " exports no " + kPrincipalClassFactory);
    }
    // Stored only once every step has worked, so a non-null factory_ means the bundle is loaded.
    factory_ = factory;
    return Status::success();
}

const void* LoadableBundle::principalClass() {
    // load() has released mutex_ by the time it is taken again below, and after its success
    // factory_ is not null. The factory itself runs under mutex_, so calls for one bundle go one
    // at a time.
    if (!load()) {
        return nullptr;
    }
    const auto name = principalClassName();
    if (name.empty()) {
        return nullptr;
    }
    MutexLock lock(mutex_);
    return factory_(name.c_str());
}

std::string LoadableBundle::description() const {
    MutexLock lock(mutex_);
    const bool loaded = factory_ != nullptr;
    return folderPath_ + (loaded ? " (loaded)" : " (not loaded)");
}

}  // namespace orvo
