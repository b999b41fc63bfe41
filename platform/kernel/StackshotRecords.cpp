/*
 * Serialises memory, task and thread facts into one growing byte string. The fixed part of a
 * record is laid out in a zero-filled Record at explicit offsets and appended, followed by the
 * variable lists whose lengths it carries. Flags in the task and thread facts decide whether
 * addresses take 8 or 4 bytes. The size functions repeat that arithmetic, so a layout change has
 * to be made in both places.
 */
#include "platform/kernel/StackshotRecords.h"

#include <algorithm>
#include <cstring>

namespace orvo::stackshot {

namespace {

// A fixed-size record filled at given offsets.
class Record {
public:
    // Bytes that no put() touches stay zero, as offsets 84 to 99 of a task record do.
    explicit Record(std::size_t size) : bytes_(size, '\0') {}

    // The width written is that of T, so an argument of another integer type would overwrite or
    // miss neighbouring bytes. memcpy is used because offsets such as 117 are not aligned.
    template <typename T>
    void put(std::size_t offset, T value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }
    void putBytes(std::size_t offset, const void* data, std::size_t size) {
        std::memcpy(bytes_.data() + offset, data, size);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

template <typename T>
void append(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendFrames(std::string& out, const std::vector<std::uint64_t>& frames, bool wide) {
    for (auto frame : frames) {
        if (wide) {
            append(out, frame);
        } else {
            // Only the low 32 bits are kept: 0x100001000 is written as 0x1000.
            append(out, static_cast<std::uint32_t>(frame));
        }
    }
}

}  // namespace

// Two load infos with 64-bit addresses and one donating pid give 293 + 2 * (8 + 16) + 4 = 345
// bytes; with 32-bit addresses the same task takes 337.
std::size_t taskRecordSize(const TaskFacts& facts) {
    std::size_t address = (facts.flags & kTaskFlag64BitAddresses) ? 8 : 4;
    return kTaskRecordSize + facts.loadInfos.size() * (address + 16) +
           facts.donatingPids.size() * 4;
}

std::size_t threadRecordSize(const ThreadFacts& facts) {
    std::size_t kernel = (facts.flags & kThreadFlag64BitKernelFrames) ? 8 : 4;
    std::size_t user = (facts.flags & kThreadFlag64BitUserFrames) ? 8 : 4;
    return kThreadRecordSize + facts.kernelFrames.size() * kernel + facts.userFrames.size() * user;
}

Builder& Builder::memory(const MemoryFacts& f) {
    Record r(kMemoryRecordSize);
    r.put(0, kMemoryMagic);
    const std::uint32_t counters[] = {f.freePages,      f.activePages,     f.inactivePages,
                                      f.purgeablePages, f.wiredPages,      f.speculativePages,
                                      f.throttledPages, f.fileBackedPages, f.compressions,
                                      f.decompressions, f.compressorSize};
    // The eleven counters fill offsets 4 to 47, so their order in the array is the record's
    // layout.
    for (std::size_t i = 0; i < std::size(counters); ++i) {
        r.put(4 + 4 * i, counters[i]);
    }
    r.put(48, f.busyBufferCount);
    r.put(52, f.pagesWanted);
    r.put(56, f.pagesReclaimed);
    r.put(60, static_cast<std::uint8_t>(f.pressureValid ? 1 : 0));
    bytes_ += r.bytes();
    return *this;
}

Builder& Builder::task(const TaskFacts& f) {
    Record r(kTaskRecordSize);
    r.put(0, kTaskMagic);
    r.put(4, f.pid);
    r.put(8, f.uniqueId);
    r.put(16, f.terminatedUserTime);
    r.put(24, f.terminatedSystemTime);
    r.putBytes(32, f.sharedCacheUuid.data(), 16);
    r.put(48, f.sharedCacheSlide);
    r.put(56, static_cast<std::uint32_t>(f.loadInfos.size()));
    r.put(60, f.suspendCount);
    r.put(64, f.residentPages);
    r.put(68, f.pageFaults);
    r.put(72, f.pageIns);
    r.put(76, f.copyOnWriteFaults);
    r.put(80, f.flags);
    // At most 16 bytes go to offsets 100 to 115; offset 116 is not written and stays zero, ending
    // even a full-length name.
    r.putBytes(100, f.name.data(), std::min<std::size_t>(f.name.size(), 16));
    r.put(117, f.timesThrottled);
    r.put(121, f.timesDidThrottle);
    r.put(289, static_cast<std::uint32_t>(f.donatingPids.size()));
    bytes_ += r.bytes();
    for (const auto& info : f.loadInfos) {
        if (f.flags & kTaskFlag64BitAddresses) {
            append(bytes_, info.address);
        } else {
            append(bytes_, static_cast<std::uint32_t>(info.address));
        }
        bytes_.append(reinterpret_cast<const char*>(info.uuid.data()), 16);
    }
    for (auto pid : f.donatingPids) {
        append(bytes_, pid);
    }
    return *this;
}

Builder& Builder::thread(const ThreadFacts& f) {
    Record r(kThreadRecordSize);
    r.put(0, kThreadMagic);
    r.put(4, static_cast<std::uint32_t>(f.kernelFrames.size()));
    r.put(8, static_cast<std::uint32_t>(f.userFrames.size()));
    r.put(12, f.waitEvent);
    r.put(20, f.continuation);
    r.put(28, f.threadId);
    r.put(36, f.userTime);
    r.put(44, f.systemTime);
    r.put(52, f.state);
    r.put(56, f.basePriority);
    r.put(60, f.scheduledPriority);
    r.put(64, f.schedulingFlags);
    r.put(68, f.flags);
    r.put(69, f.effectiveQos);
    r.put(70, f.requestedQos);
    r.put(71, f.requestedQosOverride);
    bytes_ += r.bytes();
    // Kernel frames come first, matching the counts at offsets 4 and 8; a reader needs the flags
    // at offset 68 to know each list's width.
    appendFrames(bytes_, f.kernelFrames, f.flags & kThreadFlag64BitKernelFrames);
    appendFrames(bytes_, f.userFrames, f.flags & kThreadFlag64BitUserFrames);
    return *this;
}

Builder& Builder::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

}  // namespace orvo::stackshot
