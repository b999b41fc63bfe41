// QVKArchive: writes one gzip-compressed ustar archive from files and folders on disk.
//
// initWithPath() creates (or truncates) the archive file; each addFileToArchive() and
// addDirectoryToArchive() appends entries in call order; closeArchive() finishes the archive and
// returns its path. Only regular files get entries (the file's status copied whole: size, mode,
// numeric owner and group, times; no user or group names); a folder leaves no entry of its own.
// Files are streamed through one 8,192-byte buffer; libarchive writes the tar stream, which is
// compressed on every core into one standard gzip stream (QVKArchiveGzipStream.h). The archive
// file is private to the user (mode 0600).
//
// Failures (all logged at error level through QVKLog):
// - the archive file cannot be created: "Error creating archive at path %@ %d", no object;
// - a file that cannot be opened or read is left out, with "Error opening file %@:%d" (the path
//   and errno); a file is opened, and its first buffer read, before its header is written, so a
//   left-out file leaves nothing in the archive;
// - a file whose entry ustar cannot hold (a name too long, a size too large; libarchive's
//   ARCHIVE_FAILED for its header) is left out with "Error adding file %@: %@"; a header written
//   with ARCHIVE_WARN is kept and the warning logged;
// - every other libarchive status is checked: a failing call, a failed write of the compressed
//   file, or a file that stops being readable after its header was written, ends the archive: the
//   partial file is removed, later adds do nothing and closeArchive() returns none, so nothing
//   half-written is ever handed on. An archive object destroyed without closeArchive() removes its
//   file too.
//
// Folders are walked in listing order (hidden names included). A symbolic link inside a folder
// being added is followed only when it leads to a place inside that folder, and never back into
// a folder that the walk is already inside, so link cycles end; the links left out are logged at
// warning level. A path given to addFileToArchive() itself is followed wherever it leads.
//
// Threads: one archive object belongs to one thread from creation to close; the compression's
// worker threads are its own.
// Test seam: after failNthWrite(n), the n-th following libarchive write call (a header, a data
// chunk or the final close, counted process-wide) fails as libarchive's fatal status would.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/FolderBoundary.h"
#include "sync/QVKArchiveGzipStream.h"

struct archive;
struct archive_entry;

class QVKArchive {
public:
    // Null when the archive file cannot be created; an existing file at the path is replaced.
    static std::unique_ptr<QVKArchive> initWithPath(const std::filesystem::path& path);

    QVKArchive(const QVKArchive&) = delete;
    QVKArchive& operator=(const QVKArchive&) = delete;
    ~QVKArchive();

    // One entry named `fileName` (relative, "/"-separated) with the file's status and contents.
    void addFileToArchive(const std::filesystem::path& path, const std::string& fileName);
    // Every file below the folder, recursively: a file at path/A/B/f is named dirName/A/B/f.
    void addDirectoryToArchive(const std::filesystem::path& path, const std::string& dirName);
    // Finishes the archive; its path when it is complete, none when anything failed.
    std::optional<std::filesystem::path> closeArchive();

    // n >= 1: the n-th following libarchive write call fails; 0 turns the fault off.
    static void failNthWrite(int n);

private:
    using FolderIdentity = std::pair<dev_t, ino_t>;
    struct Walk {
        orvo::FolderBoundary boundary;
        std::vector<FolderIdentity> ancestors;  // the folders being walked, outermost first
    };

    QVKArchive(struct archive* handle, std::unique_ptr<QVKArchiveGzipStream> stream,
               std::filesystem::path path);
    static ssize_t writeToStream(struct archive* handle, void* stream, const void* bytes,
                                 std::size_t size);

    void walkDirectory(Walk& walk, const std::filesystem::path& path, const std::string& dirName);
    void addEntry(Walk& walk, const std::filesystem::path& path, const std::string& entryName);
    enum class HeaderResult { written, leftOut, archiveFailed };

    void writeFile(int fd, const struct stat& status, const std::filesystem::path& path,
                   const std::string& fileName);
    HeaderResult writeHeader(struct archive_entry* entry, const std::filesystem::path& path);
    bool writeData(const char* bytes, std::size_t size);
    void failArchive(const std::string& reason);
    void abandon();

    struct archive* _archive;                       // null once closed or failed
    std::unique_ptr<QVKArchiveGzipStream> stream_;  // what libarchive writes to
    const std::filesystem::path path_;
};
