/*
 * Resolves the source to its real path and copies from there, passing failures up as Status
 * values. copyResolved() sends a regular file to copyRegularFile() and a folder to TreeCopy, where
 * copyFolder() and copyEntry() call each other down the tree. TreeCopy carries two things through
 * that recursion: the boundary that decides which links may be followed, and the stack of folders
 * being copied, which reveals cycles. copy() removes a partial result when any later step fails.
 */
#include "platform/core/FileCopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/FolderBoundary.h"

namespace orvo {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kOwnerAll = 0700;
constexpr std::size_t kBufferSize = 128 * 1024;

// Takes the errno by value, because building the text may change errno.
Error copyError(int code, std::string_view operation, const std::filesystem::path& path) {
    std::string description =
        std::string(operation) + " " + path.string() + ": " + std::generic_category().message(code);
    return Error{kPosixErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    // Gives up ownership, so the destructor does not close the descriptor a second time.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

Status copyBytes(int from, int to, const std::filesystem::path& source,
                 const std::filesystem::path& target) {
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return copyError(errno, "read", source);
        }
        if (got == 0) {
            return Status::success();
        }
        // write() may take fewer bytes than offered: if 100 were read and 60 taken, the next round
        // offers the remaining 40.
        for (ssize_t done = 0; done < got;) {
            ssize_t written =
                ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                return copyError(errno, "write", target);
            }
            done += written;
        }
    }
}

// Copies one regular file; `source` must name the file itself, not a symbolic link to it.
Status copyRegularFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    // The source was resolved earlier; O_NOFOLLOW makes the open fail if its last component is a
    // symbolic link by now.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() < 0) {
        return copyError(errno, "open", source);
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the type, mode and times belong to the file whose
    // bytes are read.
    if (::fstat(in.get(), &info) != 0) {
        return copyError(errno, "stat", source);
    }
    if (!S_ISREG(info.st_mode)) {
        return copyError(EINVAL, "copy", source);
    }
    // O_EXCL refuses a target that already exists, even a dangling link. The file stays private to
    // the owner until its final mode is set below.
    Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return copyError(errno, "create", target);
    }
    if (Status copied = copyBytes(in.get(), out.get(), source, target); !copied.ok()) {
        return copied;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // Comes after the bytes, since writing would change the modification time. fchmod also sets
    // the exact mode, which the umask could narrow in open().
    if (::fchmod(out.get(), info.st_mode & kPermissionBits) != 0 ||
        ::futimens(out.get(), times) != 0) {
        return copyError(errno, "set attributes of", target);
    }
    // Some file systems report a delayed write error only on close, so its result counts.
    return ::close(out.release()) == 0 ? Status::success()
                                       : Status(copyError(errno, "close", target));
}

// Copies a folder tree, following only the symbolic links that stay inside it.
class TreeCopy {
public:
    explicit TreeCopy(FolderBoundary boundary) : boundary_(std::move(boundary)) {}

    Status copyFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                      const struct stat& info) {
        // Starts with owner access so that entries can be created even when the source folder is
        // read-only; the source's mode follows once the folder is filled.
        if (::mkdir(target.c_str(), kOwnerAll) != 0) {
            return copyError(errno, "mkdir", target);
        }
        Result<std::vector<std::string>> names = Files::list(source);
        if (!names) {
            return names.error();
        }
        // Device and inode identify a folder whatever path or link leads to it.
        ancestors_.emplace_back(info.st_dev, info.st_ino);
        for (const std::string& name : *names) {
            if (Status copied = copyEntry(source / name, target / name); !copied.ok()) {
                return copied;
            }
        }
        // Only folders still being copied stay on the stack. A link to a sibling that is already
        // finished is no cycle, so that folder is copied again under the link's name.
        ancestors_.pop_back();
        // A source mode of 0555 becomes 0755: the owner's bits are added and the others kept.
        if (::chmod(target.c_str(), (info.st_mode & kPermissionBits) | kOwnerAll) != 0) {
            return copyError(errno, "chmod", target);
        }
        return Status::success();
    }

private:
    Status copyEntry(const std::filesystem::path& source, const std::filesystem::path& target) {
        struct stat info {};
        // lstat describes a link itself, which is how links are told apart below.
        if (::lstat(source.c_str(), &info) != 0) {
            return errno == ENOENT ? Status::success()  // gone since the listing
                                   : Status(copyError(errno, "stat", source));
        }
        std::filesystem::path real = source;
        if (S_ISLNK(info.st_mode)) {
            std::error_code code;
            real = std::filesystem::canonical(source, code);
            // canonical() follows the whole chain of links, so the boundary is tested against the
            // final target. stat() then replaces the link's details with the target's for the type
            // checks below.
            if (code || !boundary_.contains(real) || ::stat(real.c_str(), &info) != 0) {
                return Status::success();  // dangling, or leading out of the tree
            }
        }
        if (S_ISDIR(info.st_mode)) {
            // Passes the resolved path, because copyRegularFile() refuses a link.
            return isAncestor(info) ? Status::success() : copyFolder(real, target, info);
        }
        return S_ISREG(info.st_mode) ? copyRegularFile(real, target) : Status::success();
    }

    bool isAncestor(const struct stat& info) const {
        return std::find(ancestors_.begin(), ancestors_.end(),
                         std::pair(info.st_dev, info.st_ino)) != ancestors_.end();
    }

    FolderBoundary boundary_;
    std::vector<std::pair<dev_t, ino_t>> ancestors_;  // the folders being copied, outermost first
};

Status copyResolved(const std::filesystem::path& source, const std::filesystem::path& destination) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return copyError(errno, "stat", source);
    }
    if (S_ISREG(info.st_mode)) {
        return copyRegularFile(source, destination);
    }
    if (!S_ISDIR(info.st_mode)) {
        return copyError(EINVAL, "copy", source);
    }
    Result<FolderBoundary> boundary = FolderBoundary::make(source);
    if (!boundary) {
        return boundary.error();
    }
    return TreeCopy(std::move(*boundary)).copyFolder(source, destination, info);
}

}  // namespace

Status FileCopier::copy(const std::filesystem::path& source,
                        const std::filesystem::path& destination) {
    std::error_code code;
    // symlink_status() does not follow links, so a dangling link counts as an existing
    // destination. The test comes before anything is created, so a refused copy never reaches the
    // removal below.
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, code))) {
        return copyError(EEXIST, "copy to", destination);
    }
    std::filesystem::path resolved = std::filesystem::canonical(source, code);
    if (code) {
        return copyError(code.value(), "resolve", source);
    }
    Status copied = copyResolved(resolved, destination);
    if (!copied.ok()) {
        // A failure of the removal goes unreported; the caller gets the error that stopped the
        // copy.
        std::filesystem::remove_all(destination, code);
    }
    return copied;
}

}  // namespace orvo
