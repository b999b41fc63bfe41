/*
 * Claims the daemon's single-instance lock in steps that each rely on the one before: make the
 * folder, prove it is private, open the file in it, then lock it. The descriptor is the lock, so
 * whoever owns the InstanceLock owns both, and closing it lets the next daemon start.
 */
#include "stallwatchd/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/DeviceRoot.h"
#include "stallwatchd/PosixFailure.h"

namespace stallwatch {

namespace {

// lstat() does not follow a link, so a symbolic link in the folder's place is refused. The mask
// rejects any group or other permission: 0700 & 077 is 0, while 0750 & 077 leaves 050.
bool isOwnPrivateFolder(const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

}  // namespace

orvo::Result<InstanceLock> InstanceLock::acquire() {
    const std::string folder = orvo::DeviceRoot::path(kLockFolder);
    std::error_code ignored;
    // An error here can be ignored because the mkdir() below then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // errno is saved first, since building the message may change it.
        int code = errno;
        return posixFailure(code, "Cannot create " + folder + " - " + std::strerror(code));
    }
    if (!isOwnPrivateFolder(folder)) {
        return posixFailure(EACCES, "the folder " + folder + " is not the daemon's own");
    }
    const std::string path = folder + "/" + kLockFileName;
    // O_CLOEXEC matters for the lock: a program started by the daemon would otherwise inherit the
    // descriptor and keep the lock after the daemon ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int code = errno;
        return posixFailure(code, "Cannot open " + path + " - " + std::strerror(code));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            return posixFailure(EBUSY, "another stallwatchd is already running (" + path +
                                           " is locked); not starting");
        }
        return posixFailure(code, "Cannot lock " + path + " - " + std::strerror(code));
    }
    ::fchmod(fd, 0600);
    return InstanceLock(fd);
}

// A moved-from object holds -1 and closes nothing, so the lock survives the move into the Result.
InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace stallwatch
