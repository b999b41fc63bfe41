/*
 * Works out where the browser keeps its files, starting from one container lookup that the other
 * paths build on. The library path comes from the container, the settings folder from the library
 * and the saved-state file from the settings folder. Cached values are function-local statics, so
 * the first call fixes them for the process, and a container that appears later is not noticed.
 */
#include "extensions/ombrel/BriselPaths.h"

#include <unistd.h>

#include <filesystem>

#include "platform/core/Files.h"
#include "platform/diagext/Sandbox.h"

const char* const BriselStateDocumentsKey = "BriselStateDocuments";
const char* const BriselStatePrivateDocumentsKey = "BriselStatePrivateDocuments";
const char* const BriselStateActiveDocumentIndexKey = "BriselStateActiveDocumentIndex";
const char* const BriselStatePrivateActiveDocumentIndexKey =
    "BriselStatePrivateActiveDocumentIndex";
const char* const BriselStateDocumentURLKey = "BriselStateDocumentURL";
const char* const kPrivateBrowsingDefaultsKey = "PrivateBrowsing";

namespace {

constexpr std::size_t kContainerPathBuffer = 1024;  // the sandbox query's buffer, with its NUL

struct Container {
    std::optional<std::string> path;
    bool containered = false;
};

// The process's own container wins if its path fits the buffer with the closing NUL: 1023
// characters pass, while 1024 fall through to the registry lookup. In that second case containered
// stays false even if a path is found.
const Container& container() {
    static const Container found = [] {
        std::optional<std::string> own = orvo::diagext::Sandbox::containerPath(::getpid());
        if (own && own->size() < kContainerPathBuffer) {
            return Container{own, true};
        }
        return Container{
            orvo::diagext::Sandbox::applicationDataContainer(kBriselApplicationIdentifier), false};
    }();
    return found;
}

std::string joined(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::optional<std::string> BriselContainerPath() {
    return container().path;
}

bool BriselIsContainered() {
    return container().containered;
}

std::string BriselLibraryPath() {
    static const std::string path =
        container().path ? joined(*container().path, "Library") : BriselNonContaineredLibraryPath();
    return path;
}

std::string BriselNonContaineredLibraryPath() {
    static const std::string path =
        joined(orvo::diagext::Sandbox::sharedResourcesDirectory(), "Library");
    return path;
}

// With a registry container at /c this gives /c/Library/Preferences/com.tolvane.mobilebrisel. A
// containered process, or one with no container, gets the bare identifier.
std::string BriselPreferencesDomain() {
    static const std::string domain =
        !container().containered && container().path
            ? joined(*container().path, "Library/Preferences/com.tolvane.mobilebrisel")
            : std::string(kBriselApplicationIdentifier);
    return domain;
}

std::string BriselSettingsDirectoryPath() {
    static const std::string path = [] {
        // Runs once, inside the static's initializer, so a folder removed later is not made again
        // by this function.
        std::string settings = joined(BriselLibraryPath(), "Brisel");
        (void)orvo::Files::createDirectory(settings);  // the folder is only read from here
        return settings;
    }();
    return path;
}

std::string BriselSavedStatePath() {
    std::filesystem::path state = joined(BriselSettingsDirectoryPath(), "SuspendState.plist");
    std::error_code failed;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing state file still
    // gives a path. On an error the unresolved path is returned.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(state, failed);
    return failed ? state.string() : resolved.string();
}

std::optional<std::string> BriselTemporaryDirectoryPath() {
    std::optional<std::string> path = container().path;
    return path ? std::optional(joined(*path, "tmp")) : std::nullopt;
}
