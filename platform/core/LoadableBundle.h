// orvo::LoadableBundle: a bundle folder with an information file and a loadable module, found by
// path or by identifier, whose principal class is made by an exported C factory.
//
// A loadable bundle folder holds "Info.plist" (a property-list dictionary) with the texts
// "CFBundleIdentifier", "CFBundleExecutable" (the module's file name inside the folder; a bundle
// without one has no code) and "NSPrincipalClass" (the principal class's name). Its built-in
// plug-ins live in "<folder>/PlugIns". load() opens the module with dlopen (RTLD_NOW |
// RTLD_LOCAL) once; the module is never closed, so pointers that it handed out stay valid for the
// whole process. principalClass() calls the module's exported C function kPrincipalClassFactory
// with the principal class's name and returns what it gives: an opaque pointer to a class object
// whose type the bundle and its users agree on; null when the bundle has no code, the module
// cannot be loaded, exports no factory or the factory knows no such class.
//
// withIdentifier() searches the folders of the environment variable ORVO_FRAMEWORK_PATH (separated
// by ':') and then "<device root>/System/Library/Frameworks", each one's direct children, for the
// first bundle whose identifier matches. Information files are read when the bundle is made.
//
// Ownership: bundles are shared (std::shared_ptr); withPath() and withIdentifier() return one
// object per folder for the whole process, so a second lookup loads nothing again. Threads:
// every member may be called from any thread. Errors: load() returns an Error in
// kLoadableBundleErrorDomain (codes below, dlerror()'s text in the LocalizedDescription); the
// first outcome is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"

namespace orvo {

inline constexpr const char* kLoadableBundleErrorDomain = "LoadableBundleErrorDomain";
// extern "C" const void* OrvoBundlePrincipalClass(const char* className);
inline constexpr const char* kPrincipalClassFactory = "OrvoBundlePrincipalClass";

enum LoadableBundleError : std::int64_t {
    kBundleHasNoCode = 1,
    kBundleModuleNotLoaded = 2,
    kBundleFactoryMissing = 3,
};

class LoadableBundle {
public:
    using PrincipalClassFactory = const void* (*)(const char* className);

    // Null when the folder holds no readable "Info.plist" dictionary.
    static std::shared_ptr<LoadableBundle> withPath(const std::string& folderPath);
    static std::shared_ptr<LoadableBundle> withIdentifier(const std::string& identifier);

    LoadableBundle(const LoadableBundle&) = delete;
    LoadableBundle& operator=(const LoadableBundle&) = delete;

    const std::string& folderPath() const { return folderPath_; }
    std::string identifier() const { return infoText("CFBundleIdentifier"); }
    std::string principalClassName() const { return infoText("NSPrincipalClass"); }
    std::string builtInPlugInsPath() const { return folderPath_ + "/PlugIns"; }
    const Dictionary& info() const { return info_; }

    Status load();
    const void* principalClass();

    // "<folder> (not loaded)" or "<folder> (loaded)", for logs.
    std::string description() const;

private:
    LoadableBundle(std::string folderPath, Dictionary info);

    std::string infoText(const char* key) const;
    Status openModule() ORVO_REQUIRES(mutex_);

    const std::string folderPath_;
    const Dictionary info_;

    mutable Mutex mutex_;
    bool loadTried_ ORVO_GUARDED_BY(mutex_) = false;
    std::optional<Error> loadError_ ORVO_GUARDED_BY(mutex_);
    PrincipalClassFactory factory_ ORVO_GUARDED_BY(mutex_) = nullptr;
};

}  // namespace orvo
