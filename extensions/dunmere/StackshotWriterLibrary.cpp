/*
 * Opens the stackshot-writing library on demand and hands out its writer function. The path,
 * handle and writer sit in one process-wide record, and each access to them takes that record's
 * mutex. A held handle is the sign that the lookup is done.
 */
#include "extensions/dunmere/StackshotWriterLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/core/StringFormat.h"
#include "platform/diagext/ExtensionLog.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace dunmere {
namespace {

constexpr int kLogLevel = 6;

struct Held {
    orvo::Mutex mutex;
    std::string path ORVO_GUARDED_BY(mutex) = DUNMERE_STACKSHOT_WRITER_LIBRARY;
    void* handle ORVO_GUARDED_BY(mutex) = nullptr;
    StackshotWriterLibrary::Writer writer ORVO_GUARDED_BY(mutex) = nullptr;
};

Held& held() {
    static auto* instance = new Held();  // never destroyed: a request may still use it
    return *instance;
}

void log(const std::string& message) {
    orvo::diagext::ExtensionLog::levelled(kLogLevel, message);
}

}  // namespace

StackshotWriterLibrary::Writer StackshotWriterLibrary::writer() {
    Held& state = held();
    orvo::MutexLock guard(state.mutex);
    if (!state.handle) {
        state.handle = ::dlopen(state.path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!state.handle) {
            // dlerror() is read before any other dl call, which could replace or clear its
            // message. It may return null, hence the fallback text.
            const char* reason = ::dlerror();
            log(orvo::formatString("Failed to load the crash-reporting support library %@: %@",
                                   state.path, std::string(reason ? reason : "unknown")));
            return nullptr;
        }
        // The handle is already stored here, so a missing symbol is logged once and later calls
        // return null without another lookup.
        state.writer = reinterpret_cast<Writer>(::dlsym(state.handle, kWriterSymbol));
        if (!state.writer) {
            log(orvo::formatString("The stackshot-report writer %@ is missing from %@",
                                   std::string(kWriterSymbol), state.path));
        }
    }
    return state.writer;
}

std::string StackshotWriterLibrary::libraryPath() {
    Held& state = held();
    orvo::MutexLock guard(state.mutex);
    return state.path;
}

void StackshotWriterLibrary::useLibraryForTesting(std::string path) {
    Held& state = held();
    orvo::MutexLock guard(state.mutex);
    // All three change under one lock, so writer() cannot pair the new path with the old handle.
    state.path = std::move(path);
    state.handle = nullptr;
    state.writer = nullptr;
}

}  // namespace dunmere
