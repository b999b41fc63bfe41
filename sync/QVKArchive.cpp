#include "sync/QVKArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "model/support/QVKLog.h"
#include "platform/core/DescriptorIO.h"
#include "platform/core/FaultCountdown.h"
#include "platform/core/Files.h"

namespace {

constexpr std::size_t kBufferSize = 8192;
constexpr const char* kInjectedFailure = "injected write failure";

orvo::FaultCountdown gWriteFault;  // armed by failNthWrite()

// Reads until `size` bytes arrived or the file ended; the count read, or -1 with errno set.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

std::string errorText(struct archive* handle) {
    const char* text = archive_error_string(handle);
    return text ? text : "unknown error";
}

}  // namespace

QVKArchive::QVKArchive(struct archive* handle, std::unique_ptr<QVKArchiveGzipStream> stream,
                       std::filesystem::path path)
    : _archive(handle), stream_(std::move(stream)), path_(std::move(path)) {}

QVKArchive::~QVKArchive() {
    if (_archive) {
        abandon();
    }
}

std::unique_ptr<QVKArchive> QVKArchive::initWithPath(const std::filesystem::path& path) {
    std::unique_ptr<QVKArchiveGzipStream> stream = QVKArchiveGzipStream::create(path);
    struct archive* handle = stream ? archive_write_new() : nullptr;
    if (!handle) {
        QVK_LOG_ERROR("Error creating archive at path %@ %d", path.string(), ARCHIVE_FATAL);
        if (stream) {
            stream.reset();
            ::unlink(path.c_str());
        }
        return nullptr;
    }
    // The tar stream goes to the compressor unpadded and unbuffered, as the gzip filter took it.
    int status = archive_write_set_format_ustar(handle);
    if (status == ARCHIVE_OK) {
        status = archive_write_set_bytes_per_block(handle, 0);
    }
    if (status == ARCHIVE_OK) {
        status = archive_write_open2(handle, stream.get(), nullptr, &QVKArchive::writeToStream,
                                     nullptr, nullptr);
    }
    if (status != ARCHIVE_OK) {
        QVK_LOG_ERROR("Error creating archive at path %@ %d", path.string(), status);
        archive_write_free(handle);
        stream.reset();
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<QVKArchive>(new QVKArchive(handle, std::move(stream), path));
}

ssize_t QVKArchive::writeToStream(struct archive* handle, void* stream, const void* bytes,
                                  std::size_t size) {
    auto* gzip = static_cast<QVKArchiveGzipStream*>(stream);
    if (!gzip->write(static_cast<const char*>(bytes), size)) {
        archive_set_error(handle, EIO, "%s", gzip->errorText().c_str());
        return -1;
    }
    return static_cast<ssize_t>(size);
}

void QVKArchive::addFileToArchive(const std::filesystem::path& path, const std::string& fileName) {
    if (!_archive || path.empty()) {
        return;
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        int code = errno;
        QVK_LOG_ERROR("Error opening file %@:%d", path.string(), code);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        QVK_LOG_ERROR("Error opening file %@:%d", path.string(),
                      S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return;
    }
    writeFile(fd.get(), status, path, fileName);
}

// Writes one entry from an open regular file. The first buffer is read before the header, so a
// file that cannot be read at all is left out; one that fails later ends the archive.
void QVKArchive::writeFile(int fd, const struct stat& status, const std::filesystem::path& path,
                           const std::string& fileName) {
    std::array<char, kBufferSize> buffer;
    ssize_t first = orvo::readFully(fd, buffer.data(), buffer.size());
    if (first < 0) {
        int code = errno;
        QVK_LOG_ERROR("Error opening file %@:%d", path.string(), code);
        return;
    }
    std::size_t got = static_cast<std::size_t>(first);
    // A file that ended within the first buffer is stored as read; a longer one with the size
    // it had when it was opened (bytes it gained since are not stored).
    off_t size = got < buffer.size() ? static_cast<off_t>(got)
                                     : std::max(status.st_size, static_cast<off_t>(got));
    Entry entry(archive_entry_new());
    if (!entry) {
        failArchive("no memory for an entry");
        return;
    }
    archive_entry_copy_stat(entry.get(), &status);
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_pathname(entry.get(), fileName.c_str());
    HeaderResult header = writeHeader(entry.get(), path);
    if (header != HeaderResult::written || !writeData(buffer.data(), got)) {
        return;
    }
    for (off_t left = size - static_cast<off_t>(got); left > 0;) {
        std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, buffer.size()));
        ssize_t n = orvo::readFully(fd, buffer.data(), want);
        if (n != static_cast<ssize_t>(want)) {
            int code = n < 0 ? errno : EIO;  // an error, or the file shrank while being read
            QVK_LOG_ERROR("Error reading file %@:%d", path.string(), code);
            failArchive("file " + path.string() + " could not be read to its end");
            return;
        }
        if (!writeData(buffer.data(), want)) {
            return;
        }
        left -= static_cast<off_t>(want);
    }
}

void QVKArchive::addDirectoryToArchive(const std::filesystem::path& path,
                                       const std::string& dirName) {
    struct stat status {};
    orvo::Result<orvo::FolderBoundary> boundary = orvo::FolderBoundary::make(path);
    if (!_archive || !boundary || ::stat(path.c_str(), &status) != 0) {
        return;
    }
    Walk walk{std::move(*boundary), {{status.st_dev, status.st_ino}}};
    walkDirectory(walk, path, dirName);
}

void QVKArchive::walkDirectory(Walk& walk, const std::filesystem::path& path,
                               const std::string& dirName) {
    orvo::Result<std::vector<std::string>> names = orvo::Files::list(path);
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        if (!_archive) {
            return;
        }
        addEntry(walk, path / name, dirName + "/" + name);
    }
}

void QVKArchive::addEntry(Walk& walk, const std::filesystem::path& path,
                          const std::string& entryName) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return;  // gone since the listing
    }
    if (S_ISLNK(status.st_mode)) {
        if (!walk.boundary.contains(path)) {
            QVK_LOG_WARN("Not following link %@ out of %@", path.string(),
                         walk.boundary.folder().string());
            return;
        }
        if (::stat(path.c_str(), &status) != 0) {
            return;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        FolderIdentity identity{status.st_dev, status.st_ino};
        if (std::find(walk.ancestors.begin(), walk.ancestors.end(), identity) !=
            walk.ancestors.end()) {
            QVK_LOG_WARN("Not following link %@ back into a folder being archived", path.string());
            return;
        }
        walk.ancestors.push_back(identity);
        walkDirectory(walk, path, entryName);
        walk.ancestors.pop_back();
    } else if (S_ISREG(status.st_mode)) {
        addFileToArchive(path, entryName);
    }
}

std::optional<std::filesystem::path> QVKArchive::closeArchive() {
    if (!_archive) {
        return std::nullopt;
    }
    if (gWriteFault.take()) {
        failArchive(kInjectedFailure);
        return std::nullopt;
    }
    if (archive_write_close(_archive) != ARCHIVE_OK) {
        failArchive(errorText(_archive));
        return std::nullopt;
    }
    if (!stream_->finish()) {
        failArchive(stream_->errorText());
        return std::nullopt;
    }
    archive_write_free(std::exchange(_archive, nullptr));  // closed already: only releases
    stream_.reset();
    return path_;
}

// ARCHIVE_FAILED refuses this one entry (a name or size that ustar cannot hold) and writes
// nothing of it, so the file is left out; ARCHIVE_WARN wrote the entry with a remark.
QVKArchive::HeaderResult QVKArchive::writeHeader(struct archive_entry* entry,
                                                 const std::filesystem::path& path) {
    if (gWriteFault.take()) {
        failArchive(kInjectedFailure);
        return HeaderResult::archiveFailed;
    }
    int status = archive_write_header(_archive, entry);
    if (status == ARCHIVE_WARN) {
        QVK_LOG_WARN("Archived %@ with a warning: %@", path.string(), errorText(_archive));
    } else if (status == ARCHIVE_FAILED) {
        QVK_LOG_ERROR("Error adding file %@: %@", path.string(), errorText(_archive));
        return HeaderResult::leftOut;
    } else if (status != ARCHIVE_OK) {
        failArchive(errorText(_archive));
        return HeaderResult::archiveFailed;
    }
    return HeaderResult::written;
}

bool QVKArchive::writeData(const char* bytes, std::size_t size) {
    if (size == 0) {
        return true;
    }
    if (gWriteFault.take()) {
        failArchive(kInjectedFailure);
        return false;
    }
    if (archive_write_data(_archive, bytes, size) != static_cast<la_ssize_t>(size)) {
        failArchive(errorText(_archive));
        return false;
    }
    return true;
}

void QVKArchive::failArchive(const std::string& reason) {
    QVK_LOG_ERROR("Error writing archive at path %@: %@", path_.string(), reason);
    abandon();
}

// Frees libarchive's handle (its close still writes the end of the tar stream to the compressor),
// then stops the compressor and removes the file.
void QVKArchive::abandon() {
    archive_write_free(std::exchange(_archive, nullptr));
    stream_.reset();
    ::unlink(path_.c_str());
}

void QVKArchive::failNthWrite(int n) {
    gWriteFault.arm(n);
}
