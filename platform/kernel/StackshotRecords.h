// orvo::StackshotRecords: the record format of a system-wide stackshot, and a builder for it.
//
// A stackshot is a packed sequence of records, each beginning with a u32 magic, native
// little-endian: a memory record (kMemoryMagic, 61 bytes), then per process a task record
// (kTaskMagic, 293 bytes, then its load infos — an address, u64 when the task's flag 0x1 is set
// else u32, and a 16-byte image UUID each — then its donating pids, i32 each) followed by its
// thread records (kThreadMagic, 316 bytes, then the kernel frames and the user frames, u64 or
// u32 by the thread's flags 0x2 and 0x1). The builder writes exactly that; the field offsets are
// the ones listed with each structure. Not thread-safe; one owner.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

namespace stackshot {

inline constexpr std::uint32_t kMemoryMagic = 0xBFCABCDE;
inline constexpr std::uint32_t kTaskMagic = 0xDECAFBAD;
inline constexpr std::uint32_t kThreadMagic = 0xFEEDFACE;
inline constexpr std::size_t kMemoryRecordSize = 61;
inline constexpr std::size_t kTaskRecordSize = 293;
inline constexpr std::size_t kThreadRecordSize = 316;

inline constexpr std::uint32_t kTaskFlag64BitAddresses = 0x1;
inline constexpr std::uint32_t kTaskFlagFrozen = 0x20;
inline constexpr std::uint8_t kThreadFlag64BitUserFrames = 0x1;
inline constexpr std::uint8_t kThreadFlag64BitKernelFrames = 0x2;

inline constexpr std::int32_t TH_WAIT = 0x1, TH_SUSP = 0x2, TH_RUN = 0x4, TH_UNINT = 0x8,
                              TH_TERMINATE = 0x10, TH_TERMINATE2 = 0x20, TH_IDLE = 0x80;

using Uuid = std::array<std::uint8_t, 16>;

struct MemoryFacts {
    std::uint32_t freePages = 0, activePages = 0, inactivePages = 0, purgeablePages = 0,
                  wiredPages = 0, speculativePages = 0, throttledPages = 0, fileBackedPages = 0,
                  compressions = 0, decompressions = 0, compressorSize = 0;
    std::int32_t busyBufferCount = 0;
    std::uint32_t pagesWanted = 0, pagesReclaimed = 0;
    bool pressureValid = false;  // byte 60: pagesWanted and pagesReclaimed are valid
};

struct LoadInfo {
    std::uint64_t address = 0;
    Uuid uuid{};
};

struct TaskFacts {
    std::int32_t pid = 0;
    std::uint64_t uniqueId = 0;
    std::uint64_t terminatedUserTime = 0;    // ticks
    std::uint64_t terminatedSystemTime = 0;  // ticks
    Uuid sharedCacheUuid{};
    std::uint64_t sharedCacheSlide = 0;
    std::int32_t suspendCount = 0;
    std::int32_t residentPages = 0;
    std::int32_t pageFaults = 0;
    std::int32_t pageIns = 0;
    std::int32_t copyOnWriteFaults = 0;
    std::uint32_t flags = kTaskFlag64BitAddresses;
    std::string name;  // cut to 16 bytes, NUL-terminated
    std::uint32_t timesThrottled = 0;
    std::uint32_t timesDidThrottle = 0;
    std::vector<LoadInfo> loadInfos;
    std::vector<std::int32_t> donatingPids;
};

struct ThreadFacts {
    std::uint64_t waitEvent = 0;
    std::uint64_t continuation = 0;
    std::uint64_t threadId = 0;
    std::uint64_t userTime = 0;    // ticks
    std::uint64_t systemTime = 0;  // ticks
    std::int32_t state = 0;
    std::int32_t basePriority = 0;
    std::int32_t scheduledPriority = 0;
    std::int32_t schedulingFlags = 0;
    std::uint8_t flags = kThreadFlag64BitUserFrames | kThreadFlag64BitKernelFrames;
    std::uint8_t effectiveQos = 0;
    std::uint8_t requestedQos = 0;
    std::uint8_t requestedQosOverride = 0;
    std::vector<std::uint64_t> kernelFrames;
    std::vector<std::uint64_t> userFrames;
};

class Builder {
public:
    Builder& memory(const MemoryFacts& facts);
    Builder& task(const TaskFacts& facts);
    Builder& thread(const ThreadFacts& facts);
    // Any bytes, for malformed input in tests.
    Builder& raw(const std::string& bytes);

    const std::string& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

// The size a task record with its load infos and donating pids takes.
std::size_t taskRecordSize(const TaskFacts& facts);
std::size_t threadRecordSize(const ThreadFacts& facts);

}  // namespace stackshot

}  // namespace orvo
