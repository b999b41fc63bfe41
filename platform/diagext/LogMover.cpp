/*
 * Moves pending logs from the system folder to the user folder by renaming them, unless a hook is
 * installed to run instead. Each name is filtered by isPendingLog(), then checked to be a regular
 * file, then handed to moveOne(). One failed move does not stop the others but makes the overall
 * result false.
 */
#include "platform/diagext/LogMover.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::diagext {
namespace {

Mutex gHookMutex;
LogMover::Hook gHook ORVO_GUARDED_BY(gHookMutex);

bool isPendingLog(const std::string& name, const LogMover::Extensions& extensions) {
    if (name.starts_with(".") || name.ends_with(".arhang") || name.ends_with(".processing")) {
        return false;
    }
    if (!extensions) {
        return true;
    }
    // The dot is part of the match: "ips" accepts "a.ips" but not "aips". A list that is present
    // but empty accepts nothing.
    for (const std::string& extension : *extensions) {
        if (name.ends_with("." + extension)) {
            return true;
        }
    }
    return false;
}

bool isRegularFile(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// False only for a failure that the rules do not explain.
bool moveOne(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the test for an existing name and the move one atomic step, so a file
    // that appears in between is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    return errno == EEXIST || errno == ENOENT;  // taken, or moved away meanwhile
}

bool moveFiles(const LogMover::Extensions& extensions) {
    const std::filesystem::path source = DeviceRoot::path(LogMover::kSystemLogFolder);
    Result<std::vector<std::string>> names = Files::list(source);
    if (!names) {
        return true;  // no pending logs
    }
    const std::filesystem::path destination = DeviceRoot::path(LogMover::kUserLogFolder);
    bool ok = true;
    bool prepared = false;
    for (const std::string& name : *names) {
        if (!isPendingLog(name, extensions) || !isRegularFile(source / name)) {
            continue;
        }
        // The folder is made only once a file is found to move.
        if (!prepared && !Files::createDirectory(destination).ok()) {
            return false;
        }
        prepared = true;
        // moveOne() stands before "&& ok" so that it still runs after an earlier failure.
        ok = moveOne(source / name, destination / name) && ok;
    }
    return ok;
}

}  // namespace

bool LogMover::moveSystemLogs(const Extensions& extensions) {
    Hook hook;
    {
        // The hook is copied under the lock and called after its release, so it may itself call
        // setHook() without deadlock.
        MutexLock guard(gHookMutex);
        hook = gHook;
    }
    return hook ? hook(extensions) : moveFiles(extensions);
}

void LogMover::setHook(Hook hook) {
    MutexLock guard(gHookMutex);
    gHook = std::move(hook);
}

}  // namespace orvo::diagext
