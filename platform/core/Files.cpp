/*
 * Wraps file system calls so that failures come back as Errors in the POSIX domain. Writing goes
 * through writeBytes(), which fills a temporary file beside the destination, syncs it, renames it
 * into place and syncs the folder, so the name leads to the old contents or the new, not to a
 * mixture. Its early returns leave the clean-up to the TemporaryFile destructor. Folders are
 * created from the outermost missing one inwards, and ensurePrivateFolder() then checks owner and
 * mode as well.
 */
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/core/DescriptorIO.h"
#include "platform/core/FaultCountdown.h"

namespace orvo {
namespace {

constexpr const char* kExcludeFromBackupAttribute = "user.orvo.exclude-from-backup";
constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kOwnerBits = 0700;  // what a private file or folder may grant

// Shared by the whole process, so writes on all threads count against it.
FaultCountdown gWriteFault;  // armed by failNthWrite()

Error posixError(int code, std::string_view operation, const std::filesystem::path& path) {
    std::string description =
        std::string(operation) + " " + path.string() + ": " + std::generic_category().message(code);
    return Error{kPosixErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

// Success when the call returned 0, else the errno as an Error.
Status checked(int result, std::string_view operation, const std::filesystem::path& path) {
    // Reads errno, so callers make the system call in the argument list, with nothing in between
    // to change it.
    return result == 0 ? Status::success() : Status(posixError(errno, operation, path));
}

Status writeAll(int fd, const std::uint8_t* bytes, std::size_t size,
                const std::filesystem::path& path) {
    if (!writeFully(fd, bytes, size)) {
        return posixError(errno, "write", path);
    }
    return Status::success();
}

// Makes a rename in the folder durable: syncing a file does not by itself save the folder entry
// that names it.
Status syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return posixError(errno, "open", folder);
    }
    // The errno is captured in a Status before close() can overwrite it.
    Status synced = checked(::fsync(fd), "fsync", folder);
    ::close(fd);
    return synced;
}

// A temporary file beside the destination, removed unless it was renamed into place.
class TemporaryFile {
public:
    // Shares the destination's folder because rename() cannot cross file systems. For "notes.txt"
    // the template is ".notes.txt.XXXXXX", and mkostemp replaces the six X's.
    explicit TemporaryFile(const std::filesystem::path& destination)
        : path_(destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        closeFile();
        // Without created_ a failed create() would lead to unlinking the bare template name.
        if (created_ && !committed_) {
            ::unlink(path_.c_str());
        }
    }

    Status create(mode_t mode) {
        // mkostemp writes the chosen name into its argument, so it works on a copy that becomes
        // path_ only on success.
        std::string name = path_.string();
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            return posixError(errno, "mkstemp", path_);
        }
        path_ = name;
        created_ = true;
        // created_ is already set, so a failure here still gets the file removed.
        return checked(::fchmod(fd_, mode), "fchmod", path_);
    }

    Status write(const std::uint8_t* bytes, std::size_t size) {
        return writeAll(fd_, bytes, size, path_);
    }

    Status sync() {
        // Must come before the rename; otherwise a crash could leave the destination's name on a
        // file whose bytes never reached the disk.
        if (::fsync(fd_) != 0) {
            return posixError(errno, "fsync", path_);
        }
        // fd_ becomes -1 before the result is known, so the destructor does not close it again
        // even when close() fails.
        return checked(::close(std::exchange(fd_, -1)), "close", path_);
    }

    Status renameTo(const std::filesystem::path& destination) {
        if (::rename(path_.c_str(), destination.c_str()) != 0) {
            return posixError(errno, "rename", destination);
        }
        // The temporary name no longer exists, so the destructor must not unlink it.
        committed_ = true;
        return Status::success();
    }

private:
    void closeFile() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

    std::filesystem::path path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

// Replacing a file keeps only the owner's permissions: 0644 becomes 0600 and 0755 becomes 0700.
mode_t modeForReplacing(const std::filesystem::path& path) {
    struct stat existing {};
    return ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & kOwnerBits : kNewFileMode;
}

Status writeBytes(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    TemporaryFile file(path);
    if (Status created = file.create(modeForReplacing(path)); !created.ok()) {
        return created;
    }
    if (Status written = file.write(bytes, size); !written.ok()) {
        return written;
    }
    // Fails after the bytes are written but before the rename, so the destination keeps its old
    // contents. Writes that failed earlier are not counted.
    if (gWriteFault.take()) {
        return posixError(EIO, "write", path);
    }
    if (Status synced = file.sync(); !synced.ok()) {
        return synced;
    }
    if (Status renamed = file.renameTo(path); !renamed.ok()) {
        return renamed;
    }
    std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.txt" has an empty parent path, meaning the current folder. An error
    // from this step comes after the rename, so the new contents are already in place.
    return syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

Status readAll(int fd, Data& bytes, const std::filesystem::path& path) {
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return posixError(errno, "read", path);
        }
        if (got == 0) {
            return Status::success();
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// mkdir(2) with exactly 0700 whatever the umask; a folder made meanwhile by another is success.
Status makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), kOwnerBits) != 0) {
        // Saved first, because isDirectory() may change errno.
        const int code = errno;
        return code == EEXIST && Files::isDirectory(folder)
                   ? Status::success()
                   : Status(posixError(code, "mkdir", folder));
    }
    // The umask can take bits away from the mode given to mkdir, so it is set again.
    return checked(::chmod(folder.c_str(), kOwnerBits), "chmod", folder);
}

}  // namespace

Status Files::writeAtomically(const std::filesystem::path& path, const Data& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}

Status Files::writeAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

Result<Data> Files::read(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return posixError(errno, "open", path);
    }
    Data bytes;
    Status readStatus = readAll(fd, bytes, path);
    ::close(fd);
    // On an error the bytes read so far are dropped.
    if (!readStatus.ok()) {
        return readStatus.error();
    }
    return bytes;
}

// Follows links: a dangling link gives false, and so does a path that cannot be examined.
bool Files::exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool Files::isDirectory(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

Status Files::createDirectory(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> missing;  // innermost first
    // Walks up to the nearest existing folder. For "/a/b/c" where only "/a" exists, this collects
    // "/a/b/c" and then "/a/b", and the loop below creates them in reverse.
    for (std::filesystem::path at = path; !at.empty() && !exists(at); at = at.parent_path()) {
        missing.push_back(at);
        // A root is its own parent, so without this stop the walk would not end.
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (Status made = makePrivateFolder(*folder); !made.ok()) {
            return made;
        }
    }
    // If the path already names something other than a folder, nothing was missing and nothing was
    // created; this test reports it.
    return isDirectory(path) ? Status::success() : Status(posixError(EEXIST, "mkdir", path));
}

Status Files::remove(const std::filesystem::path& path) {
    std::error_code code;
    // Looks at the link itself, so a dangling link can be removed. remove_all() likewise deletes a
    // link and not its target.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, code))) {
        return posixError(code ? code.value() : ENOENT, "remove", path);
    }
    std::filesystem::remove_all(path, code);
    return code ? Status(posixError(code.value(), "remove", path)) : Status::success();
}

Status Files::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    // An existing file at the new path is replaced. A move to another file system fails with
    // EXDEV.
    return checked(::rename(from.c_str(), to.c_str()), "rename", from);
}

Result<std::vector<std::string>> Files::list(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::directory_iterator entries(folder, code);
    std::vector<std::string> names;
    for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
        names.push_back(entries->path().filename().string());
    }
    if (code) {
        return posixError(code.value(), "list", folder);
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Status Files::setExcludedFromBackup(const std::filesystem::path& path, bool excluded) {
    if (excluded) {
        // Only the attribute's presence matters, as isExcludedFromBackup() does not read the
        // value. Flags of 0 create or replace it, so setting it twice succeeds.
        return checked(::setxattr(path.c_str(), kExcludeFromBackupAttribute, "1", 1, 0),
                       "setxattr", path);
    }
    // ENODATA means the attribute was not there, which is the state asked for.
    if (::removexattr(path.c_str(), kExcludeFromBackupAttribute) == 0 || errno == ENODATA) {
        return Status::success();
    }
    return posixError(errno, "removexattr", path);
}

Result<bool> Files::isExcludedFromBackup(const std::filesystem::path& path) {
    // With a size of 0 getxattr only reports the value's length, so any result that is not
    // negative means the attribute exists.
    if (::getxattr(path.c_str(), kExcludeFromBackupAttribute, nullptr, 0) >= 0) {
        return true;
    }
    if (errno == ENODATA) {
        return false;
    }
    return posixError(errno, "getxattr", path);
}

void Files::failNthWrite(int n) {
    gWriteFault.arm(n);
}

Status Files::ensurePrivateFolder(const std::filesystem::path& path) {
    if (Status created = createDirectory(path); !created.ok()) {
        return created;
    }
    struct stat status {};
    // createDirectory() accepts a link to a folder; lstat sees the link itself, and the next test
    // refuses it.
    if (::lstat(path.c_str(), &status) != 0) {
        return posixError(errno, "stat", path);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return posixError(EACCES, "use as a private folder", path);
    }
    // Compares the permission bits alone and skips chmod when they already match.
    if ((status.st_mode & 0777) != kOwnerBits && ::chmod(path.c_str(), kOwnerBits) != 0) {
        return posixError(errno, "chmod", path);
    }
    return Status::success();
}

}  // namespace orvo
