/*
 * Turns the raw records of one stackshot into report text. stackshotDescription() walks the bytes
 * by the magic word that starts a record, checks the record's size and hands it to renderMemory(),
 * renderTask() or renderThread(). Memory text goes straight to the output, while a process is
 * gathered in a Pending, because its CPU totals are printed above its threads yet include their
 * times. The next task record, the end of the bytes or a bad record flushes that Pending through
 * appendTaskTimes(). The render functions check no bounds, so the size tests in the walk must come
 * before them.
 */
#include "stallwatchd/StackshotRenderer.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/StackshotRecords.h"

namespace stallwatch {

namespace {

using namespace orvo::stackshot;
using ull = unsigned long long;

std::atomic<std::size_t> pageSizeOverride{0};

// vsnprintf() returns the length the full text would have had, so the count is capped at 511
// characters to keep append() inside the buffer when the text was cut. A negative return, an
// encoding error, appends nothing.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    int n = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (n > 0) {
        out.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    }
}

// Copies with memcpy() because record fields sit at unaligned offsets such as 117 and 289, where
// reading through a cast pointer would be undefined behaviour. Nothing is checked here: the caller
// must know that offset + sizeof(T) lies inside the record.
template <typename T>
T at(const std::uint8_t* bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Joins the names of the set bits in table order, so TH_UNINT and TH_WAIT together give
// "TH_WAIT|TH_UNINT". Bits without a name are left out, and a state with none of the named bits
// gives an empty string.
std::string stateText(std::int32_t state) {
    static const std::pair<std::int32_t, const char*> names[] = {
        {TH_WAIT, "TH_WAIT"},   {TH_SUSP, "TH_SUSP"},           {TH_RUN, "TH_RUN"},
        {TH_UNINT, "TH_UNINT"}, {TH_TERMINATE, "TH_TERMINATE"}, {TH_TERMINATE2, "TH_TERMINATE2"},
        {TH_IDLE, "TH_IDLE"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if (state & bit) {
            text += (text.empty() ? "" : "|") + std::string(name);
        }
    }
    return text;
}

// The byte comes from the capture, so a value past the table must not index it and is printed as a
// number, 7 as "QOS_CLASS_UNKNOWN (7)".
std::string qosText(std::uint8_t qos) {
    static const char* names[] = {"QOS_CLASS_UNSPECIFIED",     "QOS_CLASS_MAINTENANCE",
                                  "QOS_CLASS_BACKGROUND",      "QOS_CLASS_UTILITY",
                                  "QOS_CLASS_DEFAULT",         "QOS_CLASS_USER_INITIATED",
                                  "QOS_CLASS_USER_INTERACTIVE"};
    if (qos < std::size(names)) {
        return names[qos];
    }
    char text[32];
    std::snprintf(text, sizeof text, "QOS_CLASS_UNKNOWN (%u)", qos);
    return text;
}

// Unlike stateText(), this keeps bits without a name, in hexadecimal: 0x0805 gives
// "TH_SFLAG_FAIRSHARE_TRIPPED|TH_SFLAG_THROTTLED|TH_SFLAG_UNKNOWN_0x0800". The table covers bits 0
// to 10, so its size and the bound of 11 must change together.
std::string schedulingFlagsText(std::uint32_t flags) {
    static const char* low[] = {
        "TH_SFLAG_FAIRSHARE_TRIPPED", "TH_SFLAG_FAILSAFE",    "TH_SFLAG_THROTTLED",
        "TH_SFLAG_PROMOTED",          "TH_SFLAG_ABORT",       "TH_SFLAG_ABORTSAFELY",
        "TH_SFLAG_DEPRESS",           "TH_SFLAG_POLLDEPRESS", "TH_SFLAG_PRI_UPDATE",
        "TH_SFLAG_EAGERPREEMPT",      "TH_SFLAG_RW_PROMOTED"};
    std::string text;
    for (int bit = 0; bit < 32; ++bit) {
        std::uint32_t value = 1u << bit;
        if (!(flags & value)) {
            continue;
        }
        std::string name;
        if (bit < 11) {
            name = low[bit];
        } else if (value == 0x1000) {
            name = "TH_SFLAG_PENDING_THROTTLE_DEMOTION";
        } else if (value == 0x2000) {
            name = "TH_SFLAG_PENDING_THROTTLE_PROMOTION";
        } else {
            char unknown[40];
            std::snprintf(unknown, sizeof unknown, "TH_SFLAG_UNKNOWN_0x%04X", value);
            name = unknown;
        }
        text += (text.empty() ? "" : "|") + name;
    }
    return text.empty() ? "    none" : text;
}

// Frames are packed by width: the third is read at byte 16 when wide, at byte 8 when not. An empty
// stack writes no label either.
void appendFrames(std::string& out, const char* label, const std::uint8_t* frames,
                  std::uint32_t count, bool wide) {
    if (count == 0) {
        return;
    }
    out += label;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (wide) {
            appendf(out, " %#llx", static_cast<ull>(at<std::uint64_t>(frames, i * 8ULL)));
        } else {
            appendf(out, " %#x", at<std::uint32_t>(frames, i * 4ULL));
        }
    }
    out += "\n";
}

std::size_t pageSize() {
    auto size = pageSizeOverride.load();
    return size ? size : static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process being built until the next task record or the end flushes it.
struct Pending {
    bool active = false;
    std::string info;
    std::string images;
    std::string threads;
    // Both times start from the task record's own values; renderThread() adds those of the
    // threads.
    std::uint64_t userNs = 0;
    std::uint64_t systemNs = 0;

    // Clearing active makes a second flush write nothing, which lets stackshotDescription() flush
    // at several exits.
    void flush(std::string& out) {
        if (active) {
            appendTaskTimes(out, userNs, systemNs, info, images, threads);
            active = false;
        }
    }
};

void renderMemory(std::string& out, const std::uint8_t* r) {
    appendf(out, "Jetsam Level:      %9d\n", orvo::MemoryStatus::level());
    static const char* labels[] = {
        "Free Pages:        %9d\n", "Active Pages:      %9d\n", "Inactive Pages:    %9d\n",
        "Purgeable Pages:   %9d\n", "Wired Pages:       %9d\n", "Speculative Pages: %9d\n",
        "Throttled Pages:   %9d\n", "File-backed Pages: %9d\n", "Compressions:      %9d\n",
        "Decompressions:    %9d\n", "Compressor Size:   %9d\n", "Busy Buffer Count: %9d\n"};
    // The labels follow the order of the counters in the record: the first is read at byte 4, the
    // twelfth at 4 + 4 * 11 = 48. A label moved alone would name the wrong counter.
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        appendf(out, labels[i], at<std::int32_t>(r, 4 + 4 * i));
    }
    if (r[60] != 0) {
        appendf(out, "Pages Wanted:      %9d\n", at<std::int32_t>(r, 52));
        appendf(out, "Pages Reclaimed:   %9d\n", at<std::int32_t>(r, 56));
    } else {
        out += "Mem Pressure:    Unavailable";
    }
}

// The task record's full size (with its load infos and donating pids), in 64 bits.
std::uint64_t taskSize(const std::uint8_t* r) {
    // A load info is an address and 16 UUID bytes, a donating pid 4 bytes: with 64-bit addresses,
    // 2 load infos and 3 pids, 2 * 24 + 3 * 4 = 60 bytes follow the fixed part. The 64-bit factors
    // keep large counts from wrapping. The counts lie in the fixed part, so that part must be
    // known to fit before this is called.
    std::uint64_t address = (at<std::uint32_t>(r, 80) & kTaskFlag64BitAddresses) ? 8 : 4;
    return kTaskRecordSize + at<std::uint32_t>(r, 56) * (address + 16) +
           at<std::uint32_t>(r, 289) * 4ULL;
}

// Starts a fresh Pending and drops whatever the old one held, so the caller must flush first. The
// threads text gets its heading here and is continued by renderThread().
void renderTask(const std::uint8_t* r, std::size_t entryCount,
                const orvo::MemoryStatus::Entry* entries, ImageDictionary& images, Pending& p) {
    auto pid = at<std::int32_t>(r, 4);
    images[uuidText(r + 32)] = at<std::uint64_t>(r, 48);
    p = Pending{};
    p.active = true;
    p.userNs = machAbsToNanos(at<std::uint64_t>(r, 16));
    p.systemNs = machAbsToNanos(at<std::uint64_t>(r, 24));
    appendf(p.info, "\nProcess %d info:\n", pid);
    // The first entry with this pid decides; a process without an entry gets no frontmost mark.
    for (std::size_t i = 0; i < entryCount; ++i) {
        if (entries[i].pid == pid) {
            if (isFrontmost(entries[i])) {
                p.info += "\tFrontmost\n";
            }
            break;
        }
    }
    if (auto suspend = at<std::int32_t>(r, 60)) {
        appendf(p.info, "\tSuspended with suspend count: %d\n", suspend);
    }
    auto flags = at<std::uint32_t>(r, 80);
    if (flags & kTaskFlagFrozen) {
        p.info += "\tfrozen:                    true\n";
    }
    if (auto resident = at<std::int32_t>(r, 64)) {
        // The record counts pages. Both factors are widened first because the product can pass 32
        // bits: 300,000 pages of 16,384 bytes are 4,915,200,000 bytes.
        appendf(p.info, "\tresident memory bytes:  %lld\n",
                static_cast<long long>(resident) * static_cast<long long>(pageSize()));
    }
    appendf(p.info, "\tpage faults:          %10d\n", at<std::int32_t>(r, 68));
    appendf(p.info, "\tpage-ins:             %10d\n", at<std::int32_t>(r, 72));
    appendf(p.info, "\tcopy-on-write faults: %10d\n", at<std::int32_t>(r, 76));
    appendf(p.info, "\ttimes throttled:      %10u\n", at<std::uint32_t>(r, 117));
    appendf(p.info, "\ttimes did throttle:   %10u\n", at<std::uint32_t>(r, 121));

    bool wide = flags & kTaskFlag64BitAddresses;
    auto loadInfos = at<std::uint32_t>(r, 56);
    // Walks the variable part of the record. After the load infos it stands at the first donating
    // pid, and the loop over those pids relies on that.
    const std::uint8_t* info = r + kTaskRecordSize;
    if (loadInfos != 0) {
        appendf(p.images, "\nProcess %d binary images:\n", pid);
        for (std::uint32_t i = 0; i < loadInfos; ++i) {
            if (wide) {
                appendf(p.images, " %#llx", static_cast<ull>(at<std::uint64_t>(info, 0)));
                info += 8;
            } else {
                appendf(p.images, " %#x", at<std::uint32_t>(info, 0));
                info += 4;
            }
            appendf(p.images,
                    " <%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x>\n",
                    info[0], info[1], info[2], info[3], info[4], info[5], info[6], info[7], info[8],
                    info[9], info[10], info[11], info[12], info[13], info[14], info[15]);
            info += 16;
        }
    }
    std::string donating;
    for (std::uint32_t i = 0; i < at<std::uint32_t>(r, 289); ++i) {
        donating += (i ? ", " : "") + std::to_string(at<std::int32_t>(info, i * 4ULL));
    }
    appendf(p.info, "\tdonating PIDs: %s\n", donating.c_str());
    char name[18] = {};
    std::memcpy(name, r + 100, 17);  // bound: a name without its NUL stops at 17 bytes
    appendf(p.threads, "\nProcess %d %s threads:\n", pid, name);
}

// Kernel and user frames have separate width flags: 10 wide kernel frames and 5 narrow user frames
// add 10 * 8 + 5 * 4 = 100 bytes. As with taskSize(), the fixed part must fit before the counts
// are read.
std::uint64_t threadSize(const std::uint8_t* r) {
    auto flags = r[68];
    std::uint64_t kernel = (flags & kThreadFlag64BitKernelFrames) ? 8 : 4;
    std::uint64_t user = (flags & kThreadFlag64BitUserFrames) ? 8 : 4;
    return kThreadRecordSize + at<std::uint32_t>(r, 4) * kernel + at<std::uint32_t>(r, 8) * user;
}

// Continues the current process's threads text and adds to its CPU totals. A thread record ahead
// of the first task record lands in an inactive Pending, whose text is never flushed.
void renderThread(const std::uint8_t* r, Pending& p) {
    auto& out = p.threads;
    appendf(out, "thread %#llx %s %#llx\n", static_cast<ull>(at<std::uint64_t>(r, 28)),
            stateText(at<std::int32_t>(r, 52)).c_str(), static_cast<ull>(at<std::uint64_t>(r, 12)));
    appendf(out, "\tthread priority:      %11d\n", at<std::int32_t>(r, 60));
    appendf(out, "\tBase thread priority: %11d\n", at<std::int32_t>(r, 56));
    appendf(out, "\trequested qos:           %s\n", qosText(r[70]).c_str());
    appendf(out, "\trequested qos overrride: %s\n", qosText(r[71]).c_str());
    appendf(out, "\teffective qos:           %s\n", qosText(r[69]).c_str());
    appendf(out, "\tthread sched flags: %s\n",
            schedulingFlagsText(at<std::uint32_t>(r, 64)).c_str());
    if (auto continuation = at<std::uint64_t>(r, 20)) {
        appendf(out, "\tkernel cont: %#llx\n", static_cast<ull>(continuation));
    }
    auto flags = r[68];
    auto kernelCount = at<std::uint32_t>(r, 4);
    bool kernelWide = flags & kThreadFlag64BitKernelFrames;
    appendFrames(out, "\tkernel:", r + kThreadRecordSize, kernelCount, kernelWide);
    // User frames start right behind the kernel frames, so the offset uses the kernel width, while
    // the count and width passed on are the user stack's.
    appendFrames(out, "\tuser:", r + kThreadRecordSize + kernelCount * (kernelWide ? 8ULL : 4ULL),
                 at<std::uint32_t>(r, 8), flags & kThreadFlag64BitUserFrames);
    auto userNs = machAbsToNanos(at<std::uint64_t>(r, 36));
    auto systemNs = machAbsToNanos(at<std::uint64_t>(r, 44));
    p.userNs += userNs;
    p.systemNs += systemNs;
    appendf(out, "\tuser   time in thread: %12.6f seconds\n", static_cast<double>(userNs) / 1e9);
    appendf(out, "\tsystem time in thread: %12.6f seconds\n", static_cast<double>(systemNs) / 1e9);
}

}  // namespace

std::string uuidText(const std::uint8_t* b) {
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Multiplying before dividing keeps the precision, and the 128-bit product leaves room for large
// tick counts: with a timebase of 125/3, 24,000,000 ticks become 1,000,000,000 ns. A zero
// denominator yields 0 rather than a division by zero.
std::uint64_t machAbsToNanos(std::uint64_t ticks) {
    static const auto timebase = orvo::AbsoluteTime::timebase();
    if (timebase.denom == 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(ticks) * timebase.numer /
                                      timebase.denom);
}

// The flag tests come first, so the name is looked up only when neither of them holds.
bool isFrontmost(const orvo::MemoryStatus::Entry& entry) {
    return (entry.userData & 0x1) || ((entry.userData & 0x100) && entry.priority == 10) ||
           orvo::ProcessNames::name(entry.pid) == "Draymoor";
}

void setPageSizeForTesting(std::size_t size) {
    pageSizeOverride = size;
}

void appendTaskTimes(std::string& out, std::uint64_t userNanoseconds,
                     std::uint64_t systemNanoseconds, const std::string& info,
                     const std::string& images, const std::string& threads) {
    out += info;
    appendf(out, "\tuser   time in task: %18.6f seconds\n",
            static_cast<double>(userNanoseconds) / 1e9);
    appendf(out, "\tsystem time in task: %18.6f seconds\n",
            static_cast<double>(systemNanoseconds) / 1e9);
    out += images;
    out += threads;
}

void stackshotDescription(std::string& out, const std::uint8_t* records, std::size_t length,
                          std::size_t entryCount, const orvo::MemoryStatus::Entry* entries,
                          ImageDictionary& imageDictionary) {
    Pending pending;
    std::size_t offset = 0;
    while (offset + 4 <= length) {
        const std::uint8_t* r = records + offset;
        std::uint64_t left = length - offset;
        auto magic = at<std::uint32_t>(r, 0);
        if (magic == kMemoryMagic) {
            if (left < kMemoryRecordSize) {
                break;
            }
            renderMemory(out, r);
            offset += kMemoryRecordSize;
        } else if (magic == kTaskMagic) {
            if (left < kTaskRecordSize || left < taskSize(r)) {
                break;
            }
            pending.flush(out);
            renderTask(r, entryCount, entries, imageDictionary, pending);
            offset += taskSize(r);
            if (offset == length) {
                pending.flush(out);
            }
        } else if (magic == kThreadMagic) {
            if (left < kThreadRecordSize || left < threadSize(r)) {
                break;
            }
            renderThread(r, pending);
            offset += threadSize(r);
        } else {
            // Flushed first so that the process read so far stands before the error line. The walk
            // cannot go on, because the size of an unknown record is not known.
            pending.flush(out);
            appendf(out, "Error: unrecognized magic value %#x\n", magic);
            break;
        }
    }
    // Covers the breaks on a record that does not fit and bytes that end in a thread or memory
    // record; after an earlier flush it writes nothing.
    pending.flush(out);
    out += "\n";
}

}  // namespace stallwatch
