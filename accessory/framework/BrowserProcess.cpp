/*
 * Opens the user-interface library and the accessory bundle once for the process and keeps what
 * the browsers need from them. The load step stores the library handle and the notification name
 * under one mutex, then publishes the manager class through an atomic pointer, so sharedManager()
 * reads it without that mutex. Closing is a separate once-step that gives up only the library
 * handle; the copied name and the manager class remain usable afterwards.
 */
#include "accessory/framework/BrowserProcess.h"

#include <dlfcn.h>

#include <cstdlib>

#include "accessory/framework/JQSLogging.h"
#include "platform/core/LoadableBundle.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Once.h"

const char* const kKestovaBundleIdentifier = "com.tolvane.Kestova";
const char* const kQuorvelBundleName = "Quorvel.bundle";
const char* const kUserInterfaceLibraryPath = "liborvo_ui.so";
const char* const kDidEnterBackgroundSymbol = "OrvoApplicationDidEnterBackgroundNotification";

std::atomic<const BrowserManagerClass*> gKVWiFiUnconfiguredAccessoryBrowserManager{nullptr};

namespace {

orvo::Once loadStep;
orvo::Once closeStep;
orvo::Mutex stateMutex;
void* userInterfaceLibrary ORVO_GUARDED_BY(stateMutex) = nullptr;
std::optional<std::string> didEnterBackgroundName ORVO_GUARDED_BY(stateMutex);

// The library is opened and searched before stateMutex is taken, so no library initialiser runs
// with the mutex held.
void openUserInterfaceLibrary() {
    const char* path = std::getenv("ORVO_UI_LIBRARY");
    void* library =
        ::dlopen(path != nullptr ? path : kUserInterfaceLibraryPath, RTLD_NOW | RTLD_LOCAL);
    std::optional<std::string> name;
    if (library != nullptr) {
        const auto* symbol =
            static_cast<const char* const*>(::dlsym(library, kDidEnterBackgroundSymbol));
        // The symbol is a pointer variable, so dlsym() yields the address of that pointer and both
        // levels are checked. The text is copied because its characters may live in the library
        // and would dangle after dlclose().
        if (symbol != nullptr && *symbol != nullptr) {
            name = *symbol;
        }
    }
    orvo::MutexLock lock(stateMutex);
    userInterfaceLibrary = library;
    didEnterBackgroundName = std::move(name);
}

void loadBundle(bool debug) {
    std::string bundlePath;
    if (const auto framework = orvo::LoadableBundle::withIdentifier(kKestovaBundleIdentifier)) {
        bundlePath = framework->builtInPlugInsPath() + "/" + kQuorvelBundleName;
    }
    // An empty path means that the framework was not found; it then takes the same error path as a
    // bundle that cannot be opened.
    const auto bundle = bundlePath.empty() ? nullptr : orvo::LoadableBundle::withPath(bundlePath);
    const auto* managerClass =
        bundle ? static_cast<const BrowserManagerClass*>(bundle->principalClass()) : nullptr;
    if (debug) {
        JQSLogging::log("### bundlePath: %@", bundlePath.empty() ? "(null)" : bundlePath);
        JQSLogging::log("### bundle:     %@", bundle ? bundle->description() : "(null)");
        JQSLogging::log("### principle:  %@", managerClass ? managerClass->name : "(null)");
    }
    if (!bundle) {
        JQSLogging::log("JQS: Browser: ERROR: Unable to load KV JQS UI bundle.");
        return;
    }
    gKVWiFiUnconfiguredAccessoryBrowserManager.store(managerClass);
    if (managerClass == nullptr) {
        JQSLogging::log(
            "JQS: Browser: ERROR: Unable to find KVWiFiUnconfiguredAccessoryBrowserManager class");
    }
}

}  // namespace

void BrowserProcess::loadOnce(bool debug) {
    loadStep.call([debug] {
        openUserInterfaceLibrary();
        loadBundle(debug);
    });
}

void BrowserProcess::closeUserInterfaceLibraryOnce() {
    closeStep.call([] {
        orvo::MutexLock lock(stateMutex);
        if (userInterfaceLibrary != nullptr) {
            ::dlclose(userInterfaceLibrary);
            userInterfaceLibrary = nullptr;
        }
    });
}

std::optional<std::string> BrowserProcess::didEnterBackgroundNotificationName() {
    orvo::MutexLock lock(stateMutex);
    return didEnterBackgroundName;
}

std::shared_ptr<BrowserManaging> BrowserProcess::sharedManager() {
    const auto* managerClass = gKVWiFiUnconfiguredAccessoryBrowserManager.load();
    // Null can also come from sharedInstance() itself, so callers test the result on every
    // request.
    return managerClass != nullptr ? managerClass->sharedInstance() : nullptr;
}
