/*
 * Turns kernel trace events into a raw image and base64 text, and back. A capture lays out header,
 * thread map and padding in buildImage(), appends the events in readEvents(), encodes the whole
 * and restarts background tracing. Listing and file writing start from the base64 text alone and
 * decode it again, so they work equally on text given through setBase64String(). Both directions
 * find the first event with rawPaddingFor(), so a change to it changes where older images are
 * read. The capture and the listing share eventCount_.
 */
#include "stallwatchd/reports/KTraceUtil.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/kernel/AbsoluteTime.h"
#include "stallwatchd/reports/DebugFiles.h"
#include "stallwatchd/reports/KTraceBase64.h"
#include "stallwatchd/reports/KTraceListing.h"
#include "stallwatchd/reports/ReportFormat.h"
#include "stallwatchd/reports/ReportLog.h"
#include "stallwatchd/reports/TolvaneErrorReport.h"

namespace stallwatch {

namespace {

using Control = orvo::KernelTraceControl;

// The closure holds its own copy of the text, so it does not depend on this call's argument living
// on. The text goes through "%s" so that a percent sign in it is not read as a format.
void log(std::string message) {
    TolvaneErrorReport::logSafely(
        [message] { ReportLog::write(ReportLog::kNotice, "%s", message.c_str()); });
}

// One event record as its eight words, for the verbose diagnostics: "<address>: a b c d | e f g h
// ".
std::string eventDump(const std::uint8_t* record) {
    std::uint32_t w[8];
    std::memcpy(w, record, sizeof w);
    return formatText("%p: %x %x %x %x | %x %x %x %x ", static_cast<const void*>(record), w[0],
                      w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// Copies through memcpy instead of casting the pointer, because map entries lie 28 bytes apart and
// their 8-byte ids are not all aligned: entry 1 starts at offset 24 + 28 = 52. The bytes keep the
// host's order.
void put32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}
void put64(std::uint8_t* at, std::uint64_t value) {
    std::memcpy(at, &value, 8);
}
std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

int errnoOf(const orvo::Error& error) {
    return static_cast<int>(error.code);
}

// Sizes the buffer for the largest result, three bytes per four characters and three more for a
// partial group: 10 characters give 2 * 3 + 3 = 9 bytes. `size` goes in as the capacity and comes
// back as the decoded length; on failure the result is empty and `ok` false.
std::vector<std::uint8_t> decode(const std::string& text, bool& ok) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t size = bytes.size();
    ok = ktraceBase64Decode(text.data(), text.size(), bytes.data(), &size) == 0;
    bytes.resize(ok ? size : 0);
    return bytes;
}

}  // namespace

// With no map entries the 24-byte header gets 4072 bytes and events start at 4096. With 438
// entries, 24 + 438 * 28 = 12288 is already a multiple, so a full 4096 follows and events start at
// 16384.
std::size_t rawPaddingFor(std::size_t headerAndMap) {
    return 4096 - headerAndMap % 4096;
}

void enable_bg_trace(std::int32_t count) {
    if (auto done = Control::enableBackgroundTrace(count); !done) {
        log(formatText("enable_bg_trace failed - %d\n", errnoOf(done.error())));
    }
}

void disable_bg_trace() {
    if (auto done = Control::disableBackgroundTrace(); !done) {
        std::printf("disable_bg_trace failed - %d\n", errnoOf(done.error()));
    }
}

KTraceUtil::KTraceUtil(double frequency) {
    // The divisor is ticks per microsecond. A timebase of 125/3 nanoseconds per tick gives 3 / 125
    // * 1000 = 24, the same as a frequency of 24,000,000 divided by a million.
    if (frequency == 0) {
        orvo::Timebase timebase = orvo::AbsoluteTime::timebase();
        divisor_ = static_cast<double>(timebase.denom) / timebase.numer * 1000;
    } else {
        divisor_ = frequency / 1'000'000;
    }
    base64String_.reserve(100'000);
}

// Returns the image with header and map filled in and room for bufferCount events behind them;
// eventsStart receives the offset of the first one. A thread map that can't be read counts as
// empty, so the capture goes on without thread names.
std::vector<std::uint8_t> KTraceUtil::buildImage(const Control::BufferInfo& info,
                                                 std::size_t& eventsStart) {
    std::int32_t bufferCount = info.bufferCount;
    std::vector<Control::ThreadMapEntry> map;
    if (auto read = Control::threadMap(1000)) {
        map = *read;
    } else if (verbose_) {
        log("Can't read the thread map -- this is not fatal\n");
    }
    std::size_t mapBytes = map.size() * kThreadMapEntrySize;
    std::size_t headerAndMap = kRawHeaderSize + mapBytes;
    eventsStart = headerAndMap + rawPaddingFor(headerAndMap);
    // The vector starts zeroed, which supplies the padding and the last two header words; only the
    // first 16 header bytes are written below.
    std::vector<std::uint8_t> image(eventsStart);
    put32(image.data(), kRawHeaderMagic);
    put32(image.data() + 4, static_cast<std::uint32_t>(map.size()));
    put64(image.data() + 8, static_cast<std::uint64_t>(std::time(nullptr)));
    for (std::size_t i = 0; i < map.size(); ++i) {
        std::uint8_t* entry = image.data() + kRawHeaderSize + i * kThreadMapEntrySize;
        put64(entry, map[i].thread);
        put32(entry + 8, map[i].valid);
        std::memcpy(entry + 12, map[i].command.data(), 16);
    }
    if (verbose_ && !map.empty()) {
        log(formatText("Buffer has %swrapped. Size of map table is %d, thus %d entries\n",
                       (info.flags & Control::kBufferWrapped) ? "" : "not ",
                       static_cast<int>(mapBytes), static_cast<int>(map.size())));
        if (!writeDebugFile("threadmap.raw", image.data() + kRawHeaderSize, mapBytes)) {
            log("couldn't write debug thread map");
        }
        std::printf("Thread    Command\n");
        for (const auto& entry : map) {
            // The 16 command bytes may be full without a NUL, so the length is bounded before a
            // string is made.
            std::string command(entry.command.data(), strnlen(entry.command.data(), 16));
            std::printf("0x%#x    %s\n", static_cast<unsigned>(entry.thread), command.c_str());
        }
        log(
            formatText("Num kd_bufs = %d, sizeof(kd_buf)=%zu, sizeof(kd_threadmap)=%zu rawHdr "
                       "size=%zu, mapPtrSize=0x%zx",
                       bufferCount, kEventSize, kThreadMapEntrySize, kRawHeaderSize, mapBytes));
    } else if (verbose_) {
        log("Thread map is not initialized -- this is not fatal\n");
    }
    // A negative count is taken as zero, since converting it to size_t would ask for an enormous
    // image.
    image.resize(eventsStart + static_cast<std::size_t>(std::max(bufferCount, 0)) * kEventSize);
    return image;
}

// Reads in batches until the room is used up or a batch comes back empty, writing each event in
// the 32-byte layout that the listing reads back. A failed batch discards the earlier ones: the
// count drops to zero and the marker text takes the place of the image.
bool KTraceUtil::readEvents(std::vector<std::uint8_t>& image, std::size_t eventsStart) {
    std::size_t room = (image.size() - eventsStart) / kEventSize;
    std::size_t filled = 0;
    while (filled < room) {
        auto read = Control::readEvents(room - filled);
        if (!read) {
            log(formatText("trace facility failure, KERN_KDREADTR (errno %d)\n",
                           errnoOf(read.error())));
            base64String_ = "KERN_KDREADTR Failed";
            eventCount_ = 0;
            return false;
        }
        if (read->empty()) {
            break;
        }
        for (const auto& event : *read) {
            std::uint8_t* at = image.data() + eventsStart + filled++ * kEventSize;
            put64(at, event.timestamp);
            std::memcpy(at + 8, event.arguments, 16);
            put32(at + 24, event.thread);
            put32(at + 28, event.debugID);
        }
        eventCount_ += read->size();
        if (verbose_) {
            // An empty batch has already left the loop, so filled is at least 1 here and the index
            // can't go below zero.
            const std::uint8_t* last = image.data() + eventsStart + (filled - 1) * kEventSize;
            log(formatText("new_events=%lu, total=%lu", static_cast<unsigned long>(read->size()),
                           static_cast<unsigned long>(eventCount_)) +
                " " + eventDump(last));
        }
    }
    if (filled < room) {
        log(formatText("got truncated trace needed=%zd _eventCount=%lu", static_cast<ssize_t>(room),
                       static_cast<unsigned long>(eventCount_)));
    }
    // Cuts off the unused room. The listing derives its event count from the image's length, so
    // slots left in would be listed as events of zeros.
    image.resize(eventsStart + filled * kEventSize);
    return true;
}

void KTraceUtil::encode(const std::vector<std::uint8_t>& image) {
    if (verbose_) {
        log(formatText("Final buffer_size=0x%zx(%lu)", image.size(),
                       static_cast<unsigned long>(image.size())));
        if (!writeDebugFile("stackshot.ktrace.raw", image.data(), image.size())) {
            log("couldn't write debug raw trace");
        }
    }
    // Appends, so it counts on captureBase64Trace() having cleared the text first.
    base64String_ += ktraceBase64Encode(image.data(), image.size());
}

// The text stays empty when the buffer can't be queried, is not initialised or yields no events;
// only a failed read leaves a marker in it.
void KTraceUtil::captureBase64Trace() {
    base64String_.clear();
    auto info = Control::bufferInfo();
    if (!info) {
        log(formatText("trace facility failure, KERN_KDGETBUF (errno %d)\n",
                       errnoOf(info.error())));
        return;
    }
    if (!(info->flags & Control::kBufferInitialised)) {
        // There is nothing to read yet. Tracing is only started here, for a later capture to find
        // events, and only on devices that qualify.
        if (Control::isDailyUseDeviceWithHangTracing()) {
            if (verbose_) {
                log("Kernel buffer not initialized, enabling BG tracing");
            }
            enable_bg_trace(kBackgroundTraceBuffers);
        }
        return;
    }
    std::size_t eventsStart = 0;
    std::vector<std::uint8_t> image = buildImage(*info, eventsStart);
    // Recording is stopped before the events are read out. If that fails, the failure is logged
    // and the read is tried all the same.
    if (auto disabled = Control::setEnabled(false); !disabled) {
        log(formatText("trace facility failure, KERN_KDENABLE (errno %d)\n",
                       errnoOf(disabled.error())));
    }
    if (readEvents(image, eventsStart) && eventCount_ > 0) {
        encode(image);
    }
    // Runs after a failed or empty read too, so that tracing resumes in each case, with the buffer
    // count found at the start rather than the default.
    disable_bg_trace();
    enable_bg_trace(info->bufferCount);
}

void KTraceUtil::writeRawToFile(const std::string& path) const {
    bool ok = false;
    // Decoding comes before the file is opened, because opening truncates it: undecodable text
    // leaves an existing file as it was.
    std::vector<std::uint8_t> bytes = decode(base64String_, ok);
    if (!ok) {
        log("Problem decoding string, invalid packet");
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        log(formatText("Problem writing to file %s", path.c_str()));
    }
}

std::string KTraceUtil::symbolicatedStringFromCodesFile(const std::string& path) {
    bool ok = false;
    std::vector<std::uint8_t> bytes = decode(base64String_, ok);
    if (!ok) {
        log(formatText("Error decoding string, invalid packet. decode_bufsize=%lu",
                       static_cast<unsigned long>(base64String_.size() / 4 * 3 + 3)));
        return "";
    }
    if (bytes.size() < kRawHeaderSize) {
        return formatText("No events, decoded buffer was only %lu bytes",
                          static_cast<unsigned long>(bytes.size()));
    }
    // Held in 64 bits so that the multiplication by 28 below can't overflow. A 4096-byte image has
    // room for (4096 - 24) / 28 = 145 entries; a header naming more is refused before any entry is
    // read.
    std::uint64_t mapCount = get32(bytes.data() + 4);
    std::uint64_t room = (bytes.size() - kRawHeaderSize) / kThreadMapEntrySize;
    if (mapCount > room) {
        return formatText("No events, the header names %lu map entries in %lu bytes",
                          static_cast<unsigned long>(mapCount),
                          static_cast<unsigned long>(bytes.size()));
    }
    std::size_t headerAndMap = kRawHeaderSize + mapCount * kThreadMapEntrySize;
    std::size_t eventsStart = headerAndMap + rawPaddingFor(headerAndMap);
    // An image may end inside its padding; the comparison keeps the unsigned subtraction from
    // wrapping. A partial event at the end is dropped: 100 bytes make 3 events.
    std::size_t eventBytes = bytes.size() > eventsStart ? bytes.size() - eventsStart : 0;
    eventCount_ = eventBytes / kEventSize;
    if (verbose_) {
        log(formatText("eventCount=%lu kd_buf size=%lu header_size=0x%zx",
                       static_cast<unsigned long>(eventCount_),
                       static_cast<unsigned long>(kEventSize), eventsStart));
        for (std::uint64_t i = 0; i < eventCount_; ++i) {
            log(eventDump(bytes.data() + eventsStart + i * kEventSize));
        }
    }
    KTraceListing listing(divisor_, verbose_, readTraceCodes(path));
    for (std::uint64_t i = 0; i < mapCount; ++i) {
        const std::uint8_t* entry = bytes.data() + kRawHeaderSize + i * kThreadMapEntrySize;
        std::uint64_t thread;
        std::memcpy(&thread, entry, 8);
        // One byte longer than the field and zeroed, so that a command filling all 16 bytes still
        // ends in a NUL.
        char command[17] = {};
        std::memcpy(command, entry + 12, 16);
        listing.threadMapInsert(thread, command);
    }
    std::vector<KTraceListing::Event> events(eventCount_);
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Reads the offsets that readEvents() writes: time at 0, arguments at 8, thread at 24,
        // debug id at 28. The two have to change together.
        const std::uint8_t* at = bytes.data() + eventsStart + i * kEventSize;
        std::memcpy(&events[i].timestamp, at, 8);
        std::memcpy(events[i].arguments, at + 8, 16);
        events[i].thread = get32(at + 24);
        events[i].debugID = get32(at + 28);
    }
    return listing.render(events.data(), events.size());
}

}  // namespace stallwatch
