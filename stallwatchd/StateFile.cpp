/*
 * Builds the mapped state file in a fixed order: check the folder, open and size the file, write
 * zeros, map it, then fill in the header and the empty slots. A failure on the way closes the
 * descriptor if it is open and returns an error.
 */
#include "stallwatchd/StateFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/core/Files.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/PosixFailure.h"

namespace stallwatch {

namespace {

orvo::Status ownFolder(const std::string& folder) {
    if (orvo::Status created = orvo::Files::createDirectory(folder); !created.ok()) {
        return created;
    }
    // lstat() does not follow a link, so a link standing in for the folder fails the directory
    // test.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return posixFailure(EACCES, "the folder " + folder + " is not the daemon's own");
    }
    return orvo::Status::success();
}

}  // namespace

StateFile::StateFile(void* mapping, std::string path)
    : header_(static_cast<watch_table_header*>(mapping)),
      slots_(
          reinterpret_cast<watch_slot*>(static_cast<char*>(mapping) + sizeof(watch_table_header))),
      path_(std::move(path)) {}

orvo::Result<StateFile> StateFile::create(const std::string& path) {
    auto creating = [&](int code) {
        return posixFailure(code, "Error creating file " + path + " - " + std::strerror(code));
    };
    if (auto status = ownFolder(std::filesystem::path(path).parent_path()); !status) {
        return creating(EACCES);
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return creating(errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::ftruncate(fd, kStateFileSize) != 0) {
        // Saved before close() can change errno. A file that is not regular fails without a call
        // setting errno, hence the fallback.
        int code = errno ? errno : EINVAL;
        ::close(fd);
        return creating(code);
    }
    ::fchmod(fd, 0644);
    static const char zeros[kStateFileSize] = {};
    if (::pwrite(fd, zeros, sizeof zeros, 0) != static_cast<ssize_t>(sizeof zeros)) {
        int code = errno ? errno : EIO;
        ::close(fd);
        return creating(code);
    }
    // MAP_SHARED carries later slot writes into the file, and the mapping stays valid after the
    // descriptor is closed.
    void* mapping = ::mmap(nullptr, kStateFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        int code = errno;
        ::close(fd);
        return posixFailure(code, std::string("Error mmaping file: ") + std::strerror(code));
    }
    DaemonLog::log(0, "Re-initialize state file contents.");
    std::memset(mapping, 0, kStateFileSize);
    StateFile file(mapping, path);
    file.header() = {kStateMagic, kStateVersion, 0, kMaxSlots, {}};
    // Zeroed slots would read as pid 0, so they are marked empty explicitly.
    for (std::uint32_t i = 0; i < file.header().max; ++i) {
        file.slot(i).pid = INVALID_PID;
    }
    ::close(fd);
    DaemonLog::log(0, "State file set up complete.");
    return file;
}

}  // namespace stallwatch
