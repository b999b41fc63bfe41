// orvo::Files: file system operations that report failures as orvo::Error values.
//
// Every failure is an Error in kPosixErrorDomain whose code is the errno of the failing call, with
// the path and the failing operation in the LocalizedDescription. Nothing throws.
//
// writeAtomically() writes a temporary file in the destination's folder, flushes it to disk,
// renames it over the destination and flushes the folder, so readers see either the old file whole
// or the new file whole. Files and folders hold private data: a new file is 0600 and a replaced
// one keeps only its owner's permission bits; createDirectory() makes each missing folder 0700,
// whatever the process's umask. Fault
// injection for tests: after failNthWrite(n), the n-th following call to writeAtomically() fails
// with EIO before anything reaches the destination (the temporary file is removed).
//
// The exclude-from-backup flag is the extended attribute "user.orvo.exclude-from-backup"; a file
// system without user extended attributes makes the flag operations fail with its errno.
//
// All members are thread-safe (the fault counter is atomic); concurrent writes to one path are
// not ordered.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo {

class Files {
public:
    static Status writeAtomically(const std::filesystem::path& path, const Data& bytes);
    static Status writeAtomically(const std::filesystem::path& path, std::string_view bytes);
    static Result<Data> read(const std::filesystem::path& path);

    static bool exists(const std::filesystem::path& path);
    static bool isDirectory(const std::filesystem::path& path);

    // Creates the folder and any missing parents (each 0700); an existing folder is success and
    // keeps its permission bits.
    static Status createDirectory(const std::filesystem::path& path);
    // A folder only this user may enter, for sockets and other private files: made like
    // createDirectory() when missing; a link, a file or another user's folder is EACCES; a wider
    // mode is narrowed to 0700.
    static Status ensurePrivateFolder(const std::filesystem::path& path);
    // Removes a file or a folder with everything in it; a missing path is ENOENT.
    static Status remove(const std::filesystem::path& path);
    // rename(2): replaces an existing file at the destination; both must be on one file system.
    static Status move(const std::filesystem::path& from, const std::filesystem::path& to);
    // The names in the folder, hidden ones included (not "." and ".."), sorted.
    static Result<std::vector<std::string>> list(const std::filesystem::path& folder);

    static Status setExcludedFromBackup(const std::filesystem::path& path, bool excluded);
    static Result<bool> isExcludedFromBackup(const std::filesystem::path& path);

    // n >= 1: the n-th following writeAtomically() fails with EIO; 0 turns the fault off.
    static void failNthWrite(int n);
};

}  // namespace orvo
