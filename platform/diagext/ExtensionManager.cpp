/*
 * Keeps a table of extensions by identifier, filled from the information files of one folder.
 * loadExtensions() builds a new table without holding the lock, taking over known extensions
 * through reusedOrNew(), and then swaps it in whole, so a lookup sees either the old table or the
 * new one.
 */
#include "platform/diagext/ExtensionManager.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::diagext {
namespace {

constexpr const char* kFolderVariable = "ORVO_DIAGNOSTIC_EXTENSIONS";
constexpr const char* kDeviceFolder = "/System/Library/DiagnosticExtensions";
constexpr std::string_view kInformationFileExtension = ".extinfo";

// The name needs something before the ending: "a.extinfo" counts, a bare ".extinfo" does not.
bool isInformationFile(const std::string& name) {
    return name.size() > kInformationFileExtension.size() &&
           name.ends_with(kInformationFileExtension);
}

}  // namespace

ExtensionManager& ExtensionManager::shared() {
    static auto* manager = new ExtensionManager();  // never destroyed: queues may still use it
    return *manager;
}

std::filesystem::path ExtensionManager::defaultFolder() {
    const char* folder = std::getenv(kFolderVariable);
    return std::filesystem::path(folder && *folder ? std::string(folder)
                                                   : DeviceRoot::path(kDeviceFolder));
}

ExtensionManager::ExtensionManager() : serviceQueue_(Queue::makeSerial("orvo.diagext.service")) {}

ExtensionManager::ExtensionManager(std::filesystem::path folder)
    : folder_(std::move(folder)), serviceQueue_(Queue::makeSerial("orvo.diagext.service")) {}

std::vector<Error> ExtensionManager::loadExtensions() {
    std::filesystem::path folder = folder_ ? *folder_ : defaultFolder();
    std::vector<Error> errors;
    Result<std::vector<std::string>> names = Files::list(folder);
    if (!names) {
        if (names.error().code != ENOENT) {
            errors.push_back(names.error());
        }
        // With no names the new table stays empty, so a folder that cannot be listed clears the
        // extensions known so far.
        names = std::vector<std::string>();
    }
    ExtensionMap found;
    for (const std::string& name : *names) {
        if (!isInformationFile(name)) {
            continue;
        }
        Result<std::shared_ptr<Extension>> extension =
            Extension::fromInformationFile(folder / name, serviceQueue_);
        if (!extension) {
            errors.push_back(extension.error());
        } else if (!found.contains((*extension)->identifier())) {
            found.emplace((*extension)->identifier(), reusedOrNew(*extension));
        }
    }
    // Locked only now, because reusedOrNew() takes the same mutex for each extension in the loop
    // above.
    MutexLock guard(mutex_);
    extensions_ = std::move(found);
    return errors;
}

std::shared_ptr<Extension> ExtensionManager::reusedOrNew(
    const std::shared_ptr<Extension>& found) const {
    MutexLock guard(mutex_);
    auto known = extensions_.find(found->identifier());
    // Keeping the known object keeps its load outcome and its provider queue. A changed module
    // path gives a fresh object, which is checked anew; whoever holds the old one can go on using
    // it.
    bool same = known != extensions_.end() && known->second->modulePath() == found->modulePath();
    return same ? known->second : found;
}

std::shared_ptr<Extension> ExtensionManager::extensionWithIdentifier(
    std::string_view identifier) const {
    MutexLock guard(mutex_);
    auto known = extensions_.find(identifier);
    return known == extensions_.end() ? nullptr : known->second;
}

}  // namespace orvo::diagext
