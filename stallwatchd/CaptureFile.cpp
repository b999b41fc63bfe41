/*
 * Takes a stackshot into a memory buffer and writes it, with the memory-status list and a text
 * block, to a capture file. The snapshot comes first and the file is opened only if it succeeded,
 * so a failed snapshot creates no file. The incident identifier and the offset of the text block
 * are kept in the shared StallWatch object. Index 0 sets the identifier, and follow-on captures
 * reuse it, so index 0 must come first.
 */
#include "stallwatchd/CaptureFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/core/Clock.h"
#include "platform/core/DescriptorIO.h"
#include "platform/core/Uuid.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/Stackshot.h"
#include "platform/kernel/TracePoints.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StallWatch.h"

namespace stallwatch {

namespace {

// Written to the file byte for byte, so the two fields must stay 8 bytes together, in this order.
// The length counts the header as well.
struct BlockHeader {
    std::uint32_t type;
    std::uint32_t length;
};

// The format must expand to fewer than 64 bytes, since strftime leaves the buffer undefined when
// the text does not fit. The one used here gives 25 characters, as in 2023-11-14 22:13:20 +0000.
std::string localDate(const char* format) {
    auto seconds = static_cast<std::time_t>(orvo::Clock::wall().secondsSince1970());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Opens the capture: a new file for index 0, the existing one (at its end) for a follow-on.
int openCapture(const std::string& path, int index) {
    auto& sw = StallWatch::shared();
    if (index == 0) {
        sw.incidentUUID = orvo::Uuid::make().string();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The four named characters are followed by 4092 zero bytes.
        char header[kArtraceHeaderSize] = {'0', 'T', 'R', 'A'};
        if (fd < 0 || !orvo::writeFully(fd, header, sizeof header)) {
            DaemonLog::log(0, "Could not create file - won't take a stackshot");
            // No capture exists under this identifier, so it is taken back and later text does not
            // name it.
            sw.incidentUUID.reset();
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        return fd;
    }
    // Without O_CREAT a follow-on fails when the first capture is not there, instead of making a
    // file that has no header.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        DaemonLog::log(0, "Could not open file - won't take a stackshot subsequent stackshot");
        return -1;
    }
    ::lseek(fd, 0, SEEK_END);
    return fd;
}

bool writeBlocks(int fd, const std::uint8_t* records, std::size_t size, std::uint64_t time,
                 const std::string& reason) {
    auto& sw = StallWatch::shared();
    // The 16 is this header plus the 8-byte time after the records: 1000 bytes of records give a
    // length of 1016.
    BlockHeader stackshot{ARTRACE_BLOCK_STACKSHOT, static_cast<std::uint32_t>(size + 16)};
    auto list = orvo::MemoryStatus::priorityList();
    std::size_t listSize = list.size() * sizeof(orvo::MemoryStatus::Entry);
    // The 8 is the header alone; three 24-byte entries give 72 + 8 = 80.
    BlockHeader priorities{ARTRACE_BLOCK_JETSAM_PRIORITY_LIST,
                           static_cast<std::uint32_t>(listSize + 8)};
    if (!orvo::writeFully(fd, &stackshot, sizeof stackshot) ||
        !orvo::writeFully(fd, records, size) || !orvo::writeFully(fd, &time, sizeof time) ||
        !orvo::writeFully(fd, &priorities, sizeof priorities) ||
        !orvo::writeFully(fd, list.data(), listSize)) {
        return false;
    }
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    // Marks where the text block begins while its length is not final, and goes back to -1 once
    // the length has been patched.
    sw.stringsBlockOffset = offset;
    // A length of 8 describes an empty block until the real one is known.
    BlockHeader strings{ARTRACE_BLOCK_STRINGS, 8};
    auto text = stringsBlockText(reason);
    if (!orvo::writeFully(fd, &strings, sizeof strings) ||
        !orvo::writeFully(fd, text.c_str(), text.size() + 1)) {
        return false;
    }
    off_t end = ::lseek(fd, 0, SEEK_CUR);
    // Covers header, text and NUL, so 500 characters give 509.
    strings.length = static_cast<std::uint32_t>(end - offset);
    // pwrite leaves the file position at the end. The descriptor must not be opened with O_APPEND,
    // because on Linux pwrite would then append instead of using the offset.
    bool patched = ::pwrite(fd, &strings, sizeof strings, offset) == sizeof strings;
    sw.stringsBlockOffset = -1;
    return patched;
}

}  // namespace

std::string stringsBlockText(const std::string& reason) {
    auto& sw = StallWatch::shared();
    const auto& h = sw.headerStrings;
    // The members ending in Line are added without a newline, so they must bring their own.
    std::string text = h.bugTypeLine;
    if (sw.incidentUUID) {
        text += "Incident Identifier: " + *sw.incidentUUID + "\n";
    }
    text += h.deviceKeyLine;
    text += "Hardware Model:      " + h.uname.machine + "\n";
    text += h.osVersionLine;
    text += h.udidLine;
    text += "Kernel version:      " + h.uname.version + "\n";
    text += "Date:                " + localDate("%Y-%m-%d %H:%M:%S %z") + "\n";
    text +=
        sw.hangIsLaunch ? "Exception Code:      0x01badbad\n" : "Exception Code:      0x00badbad\n";
    text += "Reason:              " + reason + "\n";
    text += "\nThermal data unavailable\n\n";
    return text;
}

void captureStackshotToFile(const std::string& path, int index, const std::string& reason,
                            const std::vector<pid_t>& unwind) {
    orvo::TracePoints::emit(0x24222209);
    void* buffer = ::mmap(nullptr, kStackshotBufferSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) {
        DaemonLog::log(0, "Failed to allocate stackshot buffer. No stackshot possible.");
        return;
    }
    auto release = [&] {
        if (::munmap(buffer, kStackshotBufferSize) != 0) {
            DaemonLog::log(0, "Failed to release stackshot buffer: %s", std::strerror(errno));
        }
    };
    // The fresh mapping is zero already; writing to it brings the pages into memory before the
    // snapshot starts. Only the part handed to take() is touched.
    std::memset(buffer, 0, kStackshotUsedSize);
    auto* records = static_cast<std::uint8_t*>(buffer);
    auto capture = orvo::Stackshot::take(records, kStackshotUsedSize, unwind);
    if (!capture) {
        auto why = capture.error().userInfo.find(orvo::kLocalizedDescriptionKey);
        DaemonLog::log(
            0, "Failed to capture stackshot: %s",
            why == capture.error().userInfo.end() ? "" : why->second.description().c_str());
        orvo::TracePoints::emit(0x2422220A, ~std::uint64_t{0});
        release();
        return;
    }
    if (!capture->note.empty()) {
        DaemonLog::log(1, "stackshot: %s", capture->note.c_str());
    }
    // Read right after the snapshot and before any file work, so a slow disk does not shift the
    // recorded time.
    std::uint64_t time = orvo::AbsoluteTime::now();
    int fd = openCapture(path, index);
    if (fd >= 0) {
        if (!writeBlocks(fd, records, capture->size, time, reason)) {
            DaemonLog::log(0, "Could not write the capture %s: %s", path.c_str(),
                           std::strerror(errno));
        }
        ::close(fd);
    }
    release();
    // The 0 tells of a snapshot that was taken, even if writing it failed; a failed snapshot sends
    // all ones.
    orvo::TracePoints::emit(0x2422220A, 0);
}

}  // namespace stallwatch
