// The raw hang capture (".arhang") that the hang thread writes and the conversion reads.
//
// A file is a 4096-byte header beginning "0TRA" followed by blocks, each an 8-byte header (u32
// type, u32 length of the whole block) and a payload: 400 the stackshot records and the u64
// absolute time of the capture, 402 the memory-status priority list (24-byte entries), 401 the
// strings block text ending in one NUL. Each capture appends 400, 402, 401.
//
// captureStackshotToFile(path, index, reason, unwind): index 0 makes a new incident identifier
// and creates the file exclusively (O_EXCL, no link followed, 0600); 1 to 4 append to it. Every
// failure is logged and leaves the file as it was. Hang thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stallwatch {

inline constexpr std::uint32_t ARTRACE_BLOCK_STACKSHOT = 400;
inline constexpr std::uint32_t ARTRACE_BLOCK_STRINGS = 401;
inline constexpr std::uint32_t ARTRACE_BLOCK_JETSAM_PRIORITY_LIST = 402;
inline constexpr std::size_t kArtraceHeaderSize = 4096;
inline constexpr std::size_t kStackshotBufferSize = 4'194'304;
inline constexpr std::size_t kStackshotUsedSize = 1'048'576;
inline constexpr const char* kCrashLogFolder = "/Library/Logs/Pellowtracker";

void captureStackshotToFile(const std::string& path, int index, const std::string& reason,
                            const std::vector<pid_t>& unwind);

// The strings block text without its NUL, as the capture writes it now.
std::string stringsBlockText(const std::string& reason);

}  // namespace stallwatch
