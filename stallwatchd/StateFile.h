// The state file "/var/tmp/Stallwatch.state" (under the device root): the table of watched
// processes, a header and 120 slots filling 16,384 bytes exactly, mapped read-write and shared
// for the life of the daemon. The layout is fixed (native little-endian); the structures below
// are checked against it at compile time.
//
// create() makes the folder when missing (0700; an existing folder must belong to this user),
// opens the file without following a link, created 0644, truncates it to its size, writes zeros,
// maps it, writes the header (magic, version 1, count 0, max 120) and sets every slot's pid to -1.
// Errors carry the failing call's errno and the message that the daemon logs. Not thread-safe:
// the daemon's main thread owns the slots (the hang thread reads them while an episode runs).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace stallwatch {

inline constexpr std::uint32_t kStateMagic = 0xF15E5A1E;
inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::uint32_t kMaxSlots = 120;
inline constexpr std::size_t kStateFileSize = 16384;
inline constexpr std::int32_t INVALID_PID = -1;
inline constexpr const char* kStateFilePath = "/var/tmp/Stallwatch.state";

enum SlotState : std::uint32_t { kSlotIdle = 0, kSlotLaunching = 1, kSlotCheckedIn = 2 };

struct watch_table_header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t count;
    std::uint32_t max;
    std::uint8_t reserved[48];
};

struct watch_slot {
    std::uint64_t start;
    std::uint8_t reserved0[8];
    double launchTimeout;
    std::uint32_t state;
    std::uint8_t reserved1[4];
    std::uint64_t heartbeat;  // the mapped region's address in this process, 0 when none
    std::uint64_t lastStackshotTime;
    std::uint64_t activityCopy;
    std::uint64_t thirdWordCopy;
    std::uint64_t stackshotCount;
    std::uint8_t reserved2[24];
    std::int32_t pid;
    char name[32];
    std::uint8_t reserved3[4];
};

static_assert(sizeof(watch_table_header) == 64);
static_assert(sizeof(watch_slot) == 136);
static_assert(offsetof(watch_slot, launchTimeout) == 16);
static_assert(offsetof(watch_slot, state) == 24);
static_assert(offsetof(watch_slot, heartbeat) == 32);
static_assert(offsetof(watch_slot, lastStackshotTime) == 40);
static_assert(offsetof(watch_slot, stackshotCount) == 64);
static_assert(offsetof(watch_slot, pid) == 96);
static_assert(offsetof(watch_slot, name) == 100);
static_assert(sizeof(watch_table_header) + kMaxSlots * sizeof(watch_slot) == kStateFileSize);

class StateFile {
public:
    // Maps the file for the life of the process (the mapping is never released).
    static orvo::Result<StateFile> create(const std::string& path);

    watch_table_header& header() const { return *header_; }
    watch_slot& slot(std::size_t index) const { return slots_[index]; }
    const std::string& path() const { return path_; }

private:
    StateFile(void* mapping, std::string path);

    watch_table_header* header_;
    watch_slot* slots_;
    std::string path_;
};

}  // namespace stallwatch
