// BrowserProcess: what the accessory browsers of one process share: the user-interface library,
// the did-enter-background notification name found in it, and the loaded accessory bundle.
//
// loadOnce() runs once per process, for the first browser: it opens the user-interface library
// (kUserInterfaceLibraryPath, or the path in the environment variable ORVO_UI_LIBRARY), copies
// the text of its exported symbol kDidEnterBackgroundSymbol, finds the accessory framework's
// bundle by kKestovaBundleIdentifier, opens "<its PlugIns folder>/Quorvel.bundle" and stores its
// principal class in gKVWiFiUnconfiguredAccessoryBrowserManager. The bundle's module is never
// closed. closeUserInterfaceLibraryOnce() closes the library once per process, for the first
// browser destroyed; the copied name stays available to every later browser.
//
// Threads: every member may be called from any thread; each once-step runs exactly once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "accessory/framework/BrowserManaging.h"

extern const char* const kKestovaBundleIdentifier;   // "com.tolvane.Kestova"
extern const char* const kQuorvelBundleName;         // "Quorvel.bundle"
extern const char* const kUserInterfaceLibraryPath;  // "liborvo_ui.so"
// extern "C" const char* const OrvoApplicationDidEnterBackgroundNotification;
extern const char* const kDidEnterBackgroundSymbol;

class BrowserProcess {
public:
    BrowserProcess() = delete;

    static void loadOnce(bool debug);
    static void closeUserInterfaceLibraryOnce();

    // The name copied from the library at loadOnce(); nothing when the library or the symbol is
    // missing, or before loadOnce().
    static std::optional<std::string> didEnterBackgroundNotificationName();

    // The manager of the process through the stored class; null when there is none.
    static std::shared_ptr<BrowserManaging> sharedManager();
};
