// KTraceUtil: captures the kernel's background trace buffer as one raw trace image, keeps it as
// base64 text for a stackshot report, writes it back as raw bytes and lists its events.
//
// Raw image (little-endian): a 24-byte header (0x55AA0101, the thread-map entry count, the time
// of day in seconds, two zero words), the thread map (28-byte entries: thread id, valid word,
// 16-byte command), zero padding to the next multiple of 4096 (a full 4096 when the map ends on
// one), then 32-byte events. Decoded images are outside input: the map count of the header is
// checked against the bytes there are before it is used.
//
// Verbose captures leave their raw dumps through writeDebugFile() (0600 files with unique names
// in the daemon's own folder). Threads: one thread uses an object at a time. Errors: none raised;
// every failure is a log line and, for the capture, a marker text in base64String().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/KernelTraceControl.h"

namespace stallwatch {

inline constexpr std::uint32_t kRawHeaderMagic = 0x55AA0101;
inline constexpr std::size_t kRawHeaderSize = 24;
inline constexpr std::size_t kThreadMapEntrySize = 28;
inline constexpr std::size_t kEventSize = 32;
inline constexpr std::int32_t kBackgroundTraceBuffers = 25000;

class KTraceUtil {
public:
    KTraceUtil() : KTraceUtil(0) {}
    explicit KTraceUtil(double frequency);  // initWithFrequency:; 0 takes the kernel timebase

    void captureBase64Trace();
    void writeRawToFile(const std::string& path) const;
    std::string symbolicatedStringFromCodesFile(const std::string& path);

    const std::string& base64String() const { return base64String_; }
    void setBase64String(std::string text) { base64String_ = std::move(text); }
    std::uint64_t eventCount() const { return eventCount_; }
    void setEventCount(std::uint64_t count) { eventCount_ = count; }
    bool verbose() const { return verbose_; }
    void setVerbose(bool verbose) { verbose_ = verbose; }
    double divisor() const { return divisor_; }

private:
    std::vector<std::uint8_t> buildImage(const orvo::KernelTraceControl::BufferInfo& info,
                                         std::size_t& eventsStart);
    bool readEvents(std::vector<std::uint8_t>& image, std::size_t eventsStart);
    void encode(const std::vector<std::uint8_t>& image);

    double divisor_;
    std::string base64String_;
    std::uint64_t eventCount_ = 0;
    bool verbose_ = false;
};

// The padding after header and map: up to the next multiple of 4096, a full 4096 on one.
std::size_t rawPaddingFor(std::size_t headerAndMap);
// Turns background tracing on with `count` buffers; a failure goes to the system log.
void enable_bg_trace(std::int32_t count);
// Turns background tracing off; a failure goes to standard output.
void disable_bg_trace();

}  // namespace stallwatch
