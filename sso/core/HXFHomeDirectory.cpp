/*
 * Looks up home directories in the system's user accounts, for a named user or the current one,
 * and gives them as a directory URL or puts them in place of a path's leading tilde. A separate
 * process-wide access flag can be read and set from several threads.
 */
#include "sso/core/HXFHomeDirectory.h"

#include <atomic>

#include "platform/defaults/UserAccounts.h"
#include "sso/core/HXFLog.h"
#include "sso/core/Utf8.h"

namespace {

std::atomic<bool> gHomedirAccess{true};

std::optional<std::string> homePath(HXFText userName) {
    const auto home = userName ? orvo::UserAccounts::homeDirectory(*userName)
                               : orvo::UserAccounts::currentHomeDirectory();
    // An empty path counts as no home; otherwise the URL function would turn it into "/", the root
    // directory.
    if (!home || home->empty()) {
        return std::nullopt;
    }
    return home;
}

}  // namespace

bool HXFGetHomedirAccess() {
    return gHomedirAccess.load();
}

void HXFSetHomedirAccess(bool access) {
    gHomedirAccess.store(access);
}

std::optional<orvo::Url> HXFCopyHomeDirectoryURLForUser(HXFText userName) {
    if (userName && !passvane::utf8::isValid(*userName)) {
        HXF_LOG_ERROR("Failed to convert user name '%@' to UTF8 string.", *userName);
        return std::nullopt;
    }
    const auto home = homePath(userName);
    if (!home) {
        return std::nullopt;
    }
    return orvo::Url::fileUrl(home->ends_with('/') ? *home : *home + "/");
}

std::optional<std::string> HXFStringCreateCopyExpandingTildeInPath(HXFText path) {
    if (!path) {
        return std::nullopt;
    }
    std::string copy(*path);
    if (copy.starts_with('~')) {
        // With home "/h", "~/a" becomes "/h/a". Without a home the path is returned unchanged,
        // tilde included.
        if (const auto home = homePath(std::nullopt)) {
            copy.replace(0, 1, *home);
        }
    }
    return copy;
}
