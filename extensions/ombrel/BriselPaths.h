// The browser's paths and saved-state keys, exported by Ombrel for whoever reads the browser's
// files: its container, library, settings folder, saved-state file, temporary folder and
// preference domain.
//
// Every value but the saved-state file and the temporary folder is computed once per process,
// safely when several threads ask at once, and kept. The container is the calling process's own
// sandbox container when it has one ("containered"), else the browser's data container in the
// application registry; none when neither is known.
//
// Threads: any. Errors: none reported; an unknown container gives nothing or the non-containered
// fallbacks described with each function.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kBriselApplicationIdentifier = "com.tolvane.mobilebrisel";

extern const char* const BriselStateDocumentsKey;
extern const char* const BriselStatePrivateDocumentsKey;
extern const char* const BriselStateActiveDocumentIndexKey;
extern const char* const BriselStatePrivateActiveDocumentIndexKey;
extern const char* const BriselStateDocumentURLKey;
// The browser's preference: whether it browses privately.
extern const char* const kPrivateBrowsingDefaultsKey;

std::optional<std::string> BriselContainerPath();
// Whether BriselContainerPath() is the process's own container.
bool BriselIsContainered();
// The container's "Library", else BriselNonContaineredLibraryPath().
std::string BriselLibraryPath();
// The shared resources' "Library".
std::string BriselNonContaineredLibraryPath();
// The browser's identifier when containered or without container; else the container's
// preference file without its extension (an absolute path, used as the domain).
std::string BriselPreferencesDomain();
// The library's "Brisel", made on the first call (a failure is ignored).
std::string BriselSettingsDirectoryPath();
// The settings folder's "SuspendState.plist", links resolved, on every call.
std::string BriselSavedStatePath();
// The container's "tmp", on every call; none without a container.
std::optional<std::string> BriselTemporaryDirectoryPath();
