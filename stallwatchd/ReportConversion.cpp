/*
 * Turns finished ".arhang" captures into readable ".ips" reports, one for each complete set of
 * blocks. emitStackshot() claims a capture by renaming it, readBlocks() checks and collects the
 * whole file in a Kept, and reportText() and writeReport() then produce the reports one by one.
 * Nothing is written until every block has been accepted. emitAllStackshots() does this for the
 * crash-log folder and leaves out the capture still being written.
 */
#include "stallwatchd/ReportConversion.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/DescriptorIO.h"
#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/SharedCaches.h"
#include "platform/kernel/TracePoints.h"
#include "stallwatchd/CaptureFile.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StackshotRenderer.h"
#include "stallwatchd/StallWatch.h"

namespace stallwatch {

namespace {

using ull = unsigned long long;

// The three lists run in parallel: entry k of each belongs to report k. Blocks are matched only by
// their order within their kind, so they may be interleaved freely in the file.
struct Kept {
    std::vector<std::string> stackshots;  // records and the trailing u64 time
    std::vector<std::string> strings;
    std::vector<std::string> lists;
};

// Reads just the magic; readBlocks() then seeks to the end of the header by its fixed size,
// whatever was read here.
bool checkFileHeader(int fd, const std::string& name) {
    char magic[4];
    ssize_t got = orvo::readFully(fd, magic, 4);
    if (got < 4) {
        DaemonLog::log(0, "emitStackshot: truncated artrace_file_header: %s - %s", name.c_str(),
                       got < 0 ? std::strerror(errno) : "end of file");
        return false;
    }
    if (std::memcmp(magic, "0TRA", 4) != 0) {
        DaemonLog::log(0, "Wrong magic number in .arhang file: %s", name.c_str());
        return false;
    }
    return true;
}

// A block's payload checked against its kind; false (logged) when it is malformed.
bool keepBlock(std::uint32_t type, std::string payload, Kept& kept, const std::string& name) {
    if (type == ARTRACE_BLOCK_STACKSHOT) {
        // The last 8 bytes are the capture time, and reportText() subtracts them from the size,
        // which would wrap for a shorter payload.
        if (payload.size() < 8) {
            DaemonLog::log(0, "Stackshot block shorter than its time in %s", name.c_str());
            return false;
        }
        // A surplus block is dropped and the file stays valid, so an overlong capture still gives
        // reports for its first blocks.
        if (kept.stackshots.size() < MAX_STACKSHOTS_IN_SEQUENCE) {
            kept.stackshots.push_back(std::move(payload));
        } else {
            DaemonLog::log(0, "Ignoring stackshot - saw more than %d (MAX_STACKSHOTS_IN_SEQUENCE)",
                           static_cast<int>(MAX_STACKSHOTS_IN_SEQUENCE));
        }
    } else if (type == ARTRACE_BLOCK_STRINGS) {
        // The NUL marks where reportText() ends the header text; bytes after it are not copied to
        // the report.
        if (payload.find('\0') == std::string::npos) {
            DaemonLog::log(0, "Strings block without its NUL in %s", name.c_str());
            return false;
        }
        if (kept.strings.size() < MAX_STACKSHOTS_IN_SEQUENCE) {
            kept.strings.push_back(std::move(payload));
        }
    } else if (kept.lists.size() < MAX_STACKSHOTS_IN_SEQUENCE) {
        kept.lists.push_back(std::move(payload));
    }
    return true;
}

// The blocks of a capture positioned after its header; false when nothing may be converted.
bool readBlocks(int fd, const std::string& name, Kept& kept) {
    ::lseek(fd, static_cast<off_t>(kArtraceHeaderSize), SEEK_SET);
    for (;;) {
        std::uint32_t header[2];
        ssize_t got = orvo::readFully(fd, header, sizeof header);
        // Only an end exactly between two blocks is a normal end of file; 1 to 7 bytes of a header
        // count as truncation below.
        if (got == 0) {
            break;
        }
        if (got < 0) {
            DaemonLog::log(0, "Error reading file: %s - %s", name.c_str(), std::strerror(errno));
            return false;
        }
        if (got < static_cast<ssize_t>(sizeof header)) {
            DaemonLog::log(0, "File truncted mid-block: %s", name.c_str());
            return false;
        }
        auto [type, length] = std::pair(header[0], header[1]);
        if (type < ARTRACE_BLOCK_STACKSHOT || type > ARTRACE_BLOCK_JETSAM_PRIORITY_LIST) {
            DaemonLog::log(0, "Bad header type: %d.", static_cast<int>(type));
            return false;
        }
        // The length includes its own 8-byte header, so 8 means an empty payload and 20 means 12
        // bytes. The lower bound keeps the subtraction below from wrapping, and the upper bound
        // limits the allocation before the file's number is used for it.
        if (length < sizeof header || length > kMaxBlockLength) {
            DaemonLog::log(0, "Block (type %d.) of length %u outside 8 to %u in %s",
                           static_cast<int>(type), length, kMaxBlockLength, name.c_str());
            return false;
        }
        std::string payload(length - sizeof header, '\0');
        got = orvo::readFully(fd, payload.data(), payload.size());
        if (got != static_cast<ssize_t>(payload.size())) {
            DaemonLog::log(0, "Contents of block (type %d.) truncated. %s", static_cast<int>(type),
                           got < 0 ? std::strerror(errno) : "past the end of the file");
            return false;
        }
        // One malformed block rejects the whole file, including the good blocks before it.
        if (!keepBlock(type, std::move(payload), kept, name)) {
            return false;
        }
    }
    // A report needs one block of each kind, so a file that lacks a kind altogether is rejected
    // here.
    if (kept.stackshots.empty() || kept.strings.empty() || kept.lists.empty()) {
        DaemonLog::log(0,
                       "File well-formed, but doesn't include all blocktypes needed for a "
                       "stackshot. stackshots=%d, strings %s, jetsam priority list %s",
                       static_cast<int>(kept.stackshots.size()),
                       kept.strings.empty() ? "missing" : "present",
                       kept.lists.empty() ? "missing" : "present");
        return false;
    }
    return true;
}

// Counts whole entries only: a list two and a half entries long gives two, and the rest is
// ignored. The bytes are copied because the string's buffer need not be aligned for an Entry.
std::vector<orvo::MemoryStatus::Entry> entriesOf(const std::string& list) {
    std::vector<orvo::MemoryStatus::Entry> entries(list.size() / sizeof(orvo::MemoryStatus::Entry));
    if (!entries.empty()) {
        std::memcpy(entries.data(), list.data(),
                    entries.size() * sizeof(orvo::MemoryStatus::Entry));
    }
    return entries;
}

std::string hex(const orvo::SharedCaches::Uuid& uuid) {
    // Holds 32 digits and a NUL. Each step writes two digits and a NUL that the next step
    // overwrites, and the last one ends at index 32.
    char text[33];
    for (std::size_t i = 0; i < 16; ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", uuid[i]);
    }
    return text;
}

// Lists the images of one shared cache at their slid addresses. The slide comes from the images
// dictionary, so the stackshot must have been rendered before this is called.
void globalBinaryImagesWriter(std::string& out, const orvo::SharedCaches::Cache& cache,
                              const ImageDictionary& images) {
    char line[80];
    std::snprintf(line, sizeof line, "\nGlobal binary images %s:\n", cache.architecture.c_str());
    out += line;
    // The slide stays 0 when the cache has no UUID or the stackshot did not mention it, and the
    // addresses are then printed as the cache lists them.
    std::uint64_t slide = 0;
    if (cache.uuid) {
        auto key = uuidText(cache.uuid->data());
        for (const auto& [uuid, value] : images) {
            // The key only has to occur somewhere in the dictionary's text; if several entries
            // match, the last one wins.
            if (uuid.find(key) != std::string::npos) {
                slide = value;
            }
        }
    }
    for (const auto& image : cache.images) {
        if (image.uuid) {  // an image without a UUID is listed without one
            std::snprintf(line, sizeof line, "0x%llx\t<%s>\n",
                          static_cast<ull>(image.loadAddress + slide), hex(*image.uuid).c_str());
        } else {
            std::snprintf(line, sizeof line, "0x%llx\n",
                          static_cast<ull>(image.loadAddress + slide));
        }
        out += line;
    }
}

// Puts one report together in reading order: header text, frontmost processes, time, rendered
// stackshot, shared-cache images. The index k must be below the size of all three lists, which the
// caller ensures by taking the smallest.
std::string reportText(const Kept& kept, std::size_t k) {
    const auto& strings = kept.strings[k];
    std::string text = strings.substr(0, strings.find('\0'));
    auto entries = entriesOf(kept.lists[k]);
    char line[128];
    for (const auto& entry : entries) {
        if (isFrontmost(entry)) {
            std::snprintf(line, sizeof line, "Frontmost process PID:    %d\n", entry.pid);
            text += line;
        }
    }
    const auto& shot = kept.stackshots[k];
    std::uint64_t time = 0;
    // Copied bytewise because the time follows records of any length and may be unaligned. At 0.5
    // ms per tick, 4000 ticks are 2000 ms and print as 2.000000.
    std::memcpy(&time, shot.data() + shot.size() - 8, 8);
    std::snprintf(line, sizeof line, "MachAbsoluteTimeSecs: %f\n",
                  static_cast<double>(time) * StallWatch::shared().msPerTick / 1000);
    text += line;
    std::string body;
    body.reserve(409'600);
    ImageDictionary images;
    // The size passed leaves out the trailing time, so it is not parsed as a record. This call
    // must precede the loop below, which looks up slides in images.
    stackshotDescription(body, reinterpret_cast<const std::uint8_t*>(shot.data()), shot.size() - 8,
                         entries.size(), entries.data(), images);
    text += body;
    for (const auto& cache : orvo::SharedCaches::list()) {
        globalBinaryImagesWriter(text, cache, images);
    }
    return text;
}

// Writes the report whole under a temporary name and renames it into place.
bool writeReport(const std::string& path, const std::string& text) {
    auto slash = path.rfind('/');
    // The temporary file lies in the report's own folder, since rename() cannot cross file
    // systems: "/a/b.ips" goes through "/a/.b.ips.XXXXXX". Without a slash, npos + 1 wraps to 0
    // and the whole path serves as the name.
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // mkostemp() creates the file for its owner only, so the mode is widened for other readers. A
    // short write counts as a failure.
    bool ok = ::fchmod(fd, 0644) == 0 &&
              ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close() comes first in the expression so that it runs even after a failed write, and its own
    // error also stops the rename.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Compares the path text exactly, under the lock that guards the name. An empty name means that no
// capture is being written.
bool isActiveCapture(const std::string& path) {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.activeCaptureLock);
    return !sw.activeCapture.empty() && sw.activeCapture == path;
}

int visit(const char* path, const struct stat* status, int type, FTW*) {
    // FTW_F also covers devices, pipes and sockets, so the mode is checked as well; opening a pipe
    // could block.
    if (type == FTW_F && S_ISREG(status->st_mode)) {
        (void)emitStackshot(path);
    }
    // Any other value would stop the walk, so a capture that cannot be converted does not hold
    // back the rest.
    return 0;
}

}  // namespace

// Returns 0 in every case; failures show only in the log. Once claimed, the capture is removed
// whether or not it could be converted.
int emitStackshot(const std::string& path) {
    if (!path.ends_with(".arhang") || isActiveCapture(path)) {
        return 0;
    }
    auto working = path + ".processing";
    // The rename is the claim: a second call for the same path finds nothing to rename and skips
    // it. The new name no longer ends in ".arhang", so a walk passes it by.
    if (::rename(path.c_str(), working.c_str()) != 0) {
        DaemonLog::log(0, "emitStackshot: Failed to open %s. Skipping.", path.c_str());
        return 0;
    }
    int fd = ::open(working.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        DaemonLog::log(0, "emitStackshot: Failed to open %s. Skipping.", working.c_str());
        ::unlink(working.c_str());
        return 0;
    }
    Kept kept;
    if (checkFileHeader(fd, path) && readBlocks(fd, path, kept)) {
        // Only complete sets are converted: 3 stackshots, 2 strings blocks and 3 lists give 2
        // reports, and "/x/a.arhang" becomes "/x/a-0.ips" and "/x/a-1.ips".
        auto count = std::min({kept.stackshots.size(), kept.strings.size(), kept.lists.size()});
        auto stem = path.substr(0, path.size() - std::strlen(".arhang"));
        for (std::size_t k = 0; k < count; ++k) {
            auto report = stem + "-" + std::to_string(k) + ".ips";
            DaemonLog::log(1, "Write stackshot to file: %s", report.c_str());
            if (!writeReport(report, reportText(kept, k))) {
                DaemonLog::log(0, "Cannot open new .ips file: %s", report.c_str());
                break;
            }
        }
    }
    ::close(fd);
    ::unlink(working.c_str());
    return 0;
}

void emitAllStackshots() {
    orvo::TracePoints::emit(0x24222205);
    auto root = orvo::DeviceRoot::path(kCrashLogFolder);
    // FTW_PHYS keeps the walk from following symbolic links out of the folder. Reports created
    // during the walk may be visited too, but the suffix test in emitStackshot() turns them away.
    if (::nftw(root.c_str(), visit, 1, FTW_PHYS) != 0) {
        DaemonLog::log(0, "Error walking tree");
    }
    orvo::TracePoints::emit(0x24222206);
}

}  // namespace stallwatch
