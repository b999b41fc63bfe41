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

FaultCountdown gWriteFault;  // armed by failNthWrite()

Error posixError(int code, std::string_view operation, const std::filesystem::path& path) {
    std::string description =
        std::string(operation) + " " + path.string() + ": " + std::generic_category().message(code);
    return Error{kPosixErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

std::optional<Error> writeAll(int fd, const std::uint8_t* bytes, std::size_t size,
                              const std::filesystem::path& path) {
    if (!writeFully(fd, bytes, size)) {
        return posixError(errno, "write", path);
    }
    return std::nullopt;
}

std::optional<Error> syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return posixError(errno, "open", folder);
    }
    int result = ::fsync(fd);
    int code = errno;
    ::close(fd);
    return result == 0 ? std::nullopt : std::optional(posixError(code, "fsync", folder));
}

// A temporary file beside the destination, removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
        : path_(destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        closeFile();
        if (created_ && !committed_) {
            ::unlink(path_.c_str());
        }
    }

    std::optional<Error> create(mode_t mode) {
        std::string name = path_.string();
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) {
            return posixError(errno, "mkstemp", path_);
        }
        path_ = name;
        created_ = true;
        return ::fchmod(fd_, mode) == 0 ? std::nullopt
                                        : std::optional(posixError(errno, "fchmod", path_));
    }

    std::optional<Error> write(const std::uint8_t* bytes, std::size_t size) {
        return writeAll(fd_, bytes, size, path_);
    }

    std::optional<Error> sync() {
        if (::fsync(fd_) != 0) {
            return posixError(errno, "fsync", path_);
        }
        return ::close(std::exchange(fd_, -1)) == 0
                   ? std::nullopt
                   : std::optional(posixError(errno, "close", path_));
    }

    std::optional<Error> renameTo(const std::filesystem::path& destination) {
        if (::rename(path_.c_str(), destination.c_str()) != 0) {
            return posixError(errno, "rename", destination);
        }
        committed_ = true;
        return std::nullopt;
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

mode_t modeForReplacing(const std::filesystem::path& path) {
    struct stat existing {};
    return ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & kOwnerBits : kNewFileMode;
}

std::optional<Error> writeBytes(const std::filesystem::path& path, const std::uint8_t* bytes,
                                std::size_t size) {
    TemporaryFile file(path);
    if (auto error = file.create(modeForReplacing(path))) {
        return error;
    }
    if (auto error = file.write(bytes, size)) {
        return error;
    }
    if (gWriteFault.take()) {
        return posixError(EIO, "write", path);
    }
    if (auto error = file.sync()) {
        return error;
    }
    if (auto error = file.renameTo(path)) {
        return error;
    }
    std::filesystem::path folder = path.parent_path();
    return syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

std::optional<Error> readAll(int fd, Data& bytes, const std::filesystem::path& path) {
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
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// mkdir(2) with exactly 0700 whatever the umask; a folder made meanwhile by another is success.
std::optional<Error> makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), kOwnerBits) != 0) {
        const int code = errno;
        return code == EEXIST && Files::isDirectory(folder)
                   ? std::nullopt
                   : std::optional(posixError(code, "mkdir", folder));
    }
    return ::chmod(folder.c_str(), kOwnerBits) == 0
               ? std::nullopt
               : std::optional(posixError(errno, "chmod", folder));
}

template <typename T>
std::optional<T> failed(Error* out, Error error) {
    if (out) {
        *out = std::move(error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Error> Files::writeAtomically(const std::filesystem::path& path, const Data& bytes) {
    return writeBytes(path, bytes.data(), bytes.size());
}

std::optional<Error> Files::writeAtomically(const std::filesystem::path& path,
                                            std::string_view bytes) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::optional<Data> Files::read(const std::filesystem::path& path, Error* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failed<Data>(error, posixError(errno, "open", path));
    }
    Data bytes;
    std::optional<Error> readError = readAll(fd, bytes, path);
    ::close(fd);
    if (readError) {
        return failed<Data>(error, std::move(*readError));
    }
    return bytes;
}

bool Files::exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool Files::isDirectory(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

std::optional<Error> Files::createDirectory(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> missing;  // innermost first
    for (std::filesystem::path at = path; !at.empty() && !exists(at); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (auto error = makePrivateFolder(*folder)) {
            return error;
        }
    }
    return isDirectory(path) ? std::nullopt : std::optional(posixError(EEXIST, "mkdir", path));
}

std::optional<Error> Files::remove(const std::filesystem::path& path) {
    std::error_code code;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, code))) {
        return posixError(code ? code.value() : ENOENT, "remove", path);
    }
    std::filesystem::remove_all(path, code);
    return code ? std::optional(posixError(code.value(), "remove", path)) : std::nullopt;
}

std::optional<Error> Files::move(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0
               ? std::nullopt
               : std::optional(posixError(errno, "rename", from));
}

std::optional<std::vector<std::string>> Files::list(const std::filesystem::path& folder,
                                                    Error* error) {
    std::error_code code;
    std::filesystem::directory_iterator entries(folder, code);
    std::vector<std::string> names;
    for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
        names.push_back(entries->path().filename().string());
    }
    if (code) {
        return failed<std::vector<std::string>>(error, posixError(code.value(), "list", folder));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Error> Files::setExcludedFromBackup(const std::filesystem::path& path,
                                                  bool excluded) {
    if (excluded) {
        return ::setxattr(path.c_str(), kExcludeFromBackupAttribute, "1", 1, 0) == 0
                   ? std::nullopt
                   : std::optional(posixError(errno, "setxattr", path));
    }
    if (::removexattr(path.c_str(), kExcludeFromBackupAttribute) == 0 || errno == ENODATA) {
        return std::nullopt;
    }
    return posixError(errno, "removexattr", path);
}

std::optional<bool> Files::isExcludedFromBackup(const std::filesystem::path& path, Error* error) {
    if (::getxattr(path.c_str(), kExcludeFromBackupAttribute, nullptr, 0) >= 0) {
        return true;
    }
    if (errno == ENODATA) {
        return false;
    }
    return failed<bool>(error, posixError(errno, "getxattr", path));
}

void Files::failNthWrite(int n) {
    gWriteFault.arm(n);
}

Status Files::ensurePrivateFolder(const std::filesystem::path& path) {
    if (auto error = createDirectory(path)) {
        return *error;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return posixError(errno, "stat", path);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return posixError(EACCES, "use as a private folder", path);
    }
    if ((status.st_mode & 0777) != kOwnerBits && ::chmod(path.c_str(), kOwnerBits) != 0) {
        return posixError(errno, "chmod", path);
    }
    return Status::success();
}

}  // namespace orvo
