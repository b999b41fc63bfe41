// orvo::diagext::ExtensionManager: the host side of the diagnostic-extension service: finds the
// installed extensions and hands them out by identifier.
//
// Extensions are found through their information files ("*.extinfo", see Extension.h) directly
// inside one folder: the one given at construction, else defaultFolder() as it is at each load
// (the environment variable ORVO_DIAGNOSTIC_EXTENSIONS when set and not empty, else the device
// path "/System/Library/DiagnosticExtensions" under the device root). loadExtensions() reads the
// folder again; an extension already known with the same identifier and module keeps its loaded
// module and provider. When two files name one identifier, the first in name order counts.
//
// Every extension of a manager delivers its answers on the manager's service queue, one serial
// queue per manager. shared() is the process-wide manager, never destroyed.
//
// Threads: every member may be called from any thread. Errors: loadExtensions() returns one
// Error per information file that could not be used (Extension.h) and skips that file; a
// missing folder means no extensions and no error.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/diagext/Extension.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"

namespace orvo::diagext {

class ExtensionManager {
public:
    static ExtensionManager& shared();
    static std::filesystem::path defaultFolder();

    ExtensionManager();
    explicit ExtensionManager(std::filesystem::path folder);
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    std::vector<Error> loadExtensions();
    // Null when no loaded information file names the identifier.
    std::shared_ptr<Extension> extensionWithIdentifier(std::string_view identifier) const;
    const std::shared_ptr<Queue>& serviceQueue() const { return serviceQueue_; }

private:
    using ExtensionMap = std::map<std::string, std::shared_ptr<Extension>, std::less<>>;

    std::shared_ptr<Extension> reusedOrNew(const std::shared_ptr<Extension>& found) const;

    const std::optional<std::filesystem::path> folder_;
    const std::shared_ptr<Queue> serviceQueue_;
    mutable Mutex mutex_;
    ExtensionMap extensions_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::diagext
