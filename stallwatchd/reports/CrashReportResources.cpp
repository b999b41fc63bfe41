// CrashReport: the sections of resource exceptions: the call tree merged from the process's
// microstackshots and the diagnostic tools' output.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/defaults/PreferenceStore.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/Microstackshots.h"
#include "stallwatchd/reports/CrashReport.h"
#include "stallwatchd/reports/MicrostackshotTree.h"
#include "stallwatchd/reports/ReportDates.h"
#include "stallwatchd/reports/ReportFormat.h"
#include "stallwatchd/reports/ToolRunner.h"

namespace stallwatch {

namespace {

// Each record opens with one of these four-byte values, and walkRecords chooses the record's
// layout by it. Any other value ends the walk.
constexpr std::uint32_t kSampleMagic = 0x31C54011;
constexpr std::uint32_t kTaskMagic = 0xDECAFBAD;
constexpr std::uint32_t kThreadMagic = 0xFEEDFACE;
// These are the fixed bytes of each kind of record, and at least this many must be left before a
// field is read. A sample record ends there; task and thread records go on with a part whose
// length their own counts give.
constexpr std::uint64_t kSampleSize = 27;
constexpr std::uint64_t kTaskSize = 293;
constexpr std::uint64_t kThreadSize = 316;
// The buffer starts here and grows by half, rounded up to whole pages, while the kernel reports
// kTooSmall. With 4096-byte pages the sizes tried are 16384, 24576, 36864, 57344, 86016 and
// 131072.
constexpr std::size_t kInitialSize = 16'384;
constexpr std::size_t kMaxSize = 131'072;
constexpr int kTooSmall = 28;

orvo::Mutex toolsMutex;
// When empty, diagnosticToolsDescription uses a default-constructed DiagnosticTools instead.
std::optional<DiagnosticTools> testTools ORVO_GUARDED_BY(toolsMutex);

std::optional<orvo::Value> setting(const char* key) {
    return orvo::PreferenceStore::value(key, kPellowtrackerDomain,
                                        orvo::PreferenceStore::User::current(),
                                        orvo::PreferenceStore::Host::any());
}

// A missing or non-integer setting gives 1. The result goes unchanged to microstackshotAddSample
// for each sample.
std::int64_t framesToSkip() {
    auto value = setting("MicroStackshotFramesToSkip");
    auto skip = value ? value->asInteger() : std::nullopt;
    return std::max<std::int64_t>(skip.value_or(1), 0);  // a negative setting counts as 0
}

// A missing, non-integer or non-positive setting gives 20 seconds, and larger ones are capped at
// an hour: 0 becomes 20 and 7200 becomes 3600. The cap comes before the cast, so a huge value
// cannot wrap when narrowed to 32 bits.
std::uint32_t toolTimeoutSeconds() {
    auto value = setting("ExcDiagToolTimeout");
    auto seconds = value ? value->asInteger() : std::nullopt;
    return seconds && *seconds >= 1
               ? static_cast<std::uint32_t>(std::min<std::int64_t>(*seconds, 3600))
               : 20;
}

// Rounds up, leaving exact multiples alone: with 16384-byte pages, 24576 becomes 32768 and 32768
// stays.
std::size_t roundToPages(std::size_t size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// Copies instead of casting the pointer because records have odd lengths such as 27 and 293, so
// fields may be misaligned. It checks no bounds; the caller must have done so.
template <typename T>
T at(const std::uint8_t* bytes, std::uint64_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Narrow frames are zero-extended to 64 bits, so both widths share one vector type. The caller
// must first check that count entries fit in the data.
std::vector<std::uint64_t> framesAt(const std::uint8_t* bytes, std::uint64_t offset,
                                    std::uint64_t count, bool wide) {
    std::vector<std::uint64_t> frames;
    for (std::uint64_t i = 0; i < count; ++i) {
        frames.push_back(wide ? at<std::uint64_t>(bytes, offset + i * 8)
                              : at<std::uint32_t>(bytes, offset + i * 4));
    }
    return frames;
}

// What one pass of walkRecords gathers. The two error flags are kept apart because
// microstackshotDescription answers each with its own text.
struct Walk {
    // Stands above all stacks and is not printed itself; its count rises with each sample, and
    // printing starts at its children.
    merged_stack_frame root;
    int samples = 0;
    // Stays empty until a task record of the process is met, so a real time of 0 is not taken for
    // "none yet".
    std::optional<std::uint64_t> earliest;
    std::uint64_t latest = 0;
    bool inconsistent = false;
    bool badThread = false;
    std::string messages;
};

// Walks the records; the sizes are computed in 64 bits and checked against the data before any
// field is read, so counts from the kernel never reach past it.
void walkRecords(const std::uint8_t* data, std::uint64_t end, pid_t pid, std::int64_t skip,
                 Walk& walk) {
    // Both variables carry context between records: a sample record sets the time for the task
    // records after it, and a task record decides whether the thread records after it belong to
    // pid. The result therefore depends on reading the records in order.
    std::uint64_t now = 0;
    bool ours = false;
    std::uint64_t offset = 0;
    while (offset < end) {
        const std::uint8_t* r = data + offset;
        std::uint64_t left = end - offset;
        if (left < 4) {
            walk.inconsistent = true;
            return;
        }
        std::uint32_t magic = at<std::uint32_t>(r, 0);
        if (magic == kSampleMagic) {
            if (left < kSampleSize) {
                walk.inconsistent = true;
                return;
            }
            now = at<std::uint64_t>(r, 8);
            offset += kSampleSize;
        } else if (magic == kTaskMagic) {
            if (left < kTaskSize) {
                walk.inconsistent = true;
                return;
            }
            std::uint64_t images = at<std::uint32_t>(r, 56);
            // The low bit of the word at 80 selects 24-byte image entries over 20-byte ones. Three
            // images with the bit set give 293 + 72 = 365 bytes. The entries are only stepped
            // over, not read.
            std::uint64_t size = kTaskSize + images * ((at<std::uint32_t>(r, 80) & 1) ? 24 : 20);
            ours = at<std::int32_t>(r, 4) == pid;
            if (ours) {
                walk.earliest = std::min(walk.earliest.value_or(now), now);
                walk.latest = std::max(walk.latest, now);
            }
            if (size > left) {
                walk.inconsistent = true;
                return;
            }
            offset += size;
        } else if (magic == kThreadMagic) {
            if (left < kThreadSize) {
                walk.inconsistent = true;
                return;
            }
            // A zero here ends the walk even when the thread belongs to another process, and the
            // whole section becomes an error line.
            if (at<std::uint64_t>(r, 28) == 0) {
                walk.badThread = true;
                return;
            }
            std::uint8_t flags = r[68];
            std::uint64_t kernelCount = at<std::uint32_t>(r, 4);
            std::uint64_t userCount = at<std::uint32_t>(r, 8);
            // Flag 4 inserts 8 bytes before the frames, flag 2 widens kernel frames and flag 1
            // widens user frames. With all three set, 2 kernel and 3 user frames take 324 + 16 +
            // 24 = 364 bytes.
            std::uint64_t fixed = kThreadSize + ((flags & 4) ? 8 : 0);
            std::uint64_t kernelBytes = kernelCount * ((flags & 2) ? 8 : 4);
            std::uint64_t size = fixed + kernelBytes + userCount * ((flags & 1) ? 8 : 4);
            if (ours) {
                ++walk.samples;
                walk.root.count = walk.root.count + 1;
            }
            if (size > left) {
                walk.inconsistent = true;
                return;
            }
            // Frames may be read only now that the full size is known to fit. Kernel frames come
            // first, so user frames start kernelBytes later.
            if (ours) {
                MicrostackshotSample sample;
                sample.kernelFrames = framesAt(r, fixed, kernelCount, flags & 2);
                sample.userFrames = framesAt(r, fixed + kernelBytes, userCount, flags & 1);
                sample.continuation = at<std::uint64_t>(r, 20);
                microstackshotAddSample(walk.root, sample, skip);
            }
            offset += size;
        } else {
            // An unknown record has no known length and cannot be stepped over. The walk stops
            // without an error flag, so samples merged so far are still printed, below this
            // message.
            char line[64];
            std::snprintf(line, sizeof line, "Bad magic 0x%X\n", magic);
            walk.messages += line;
            return;
        }
    }
}

}  // namespace

// Passing nullopt brings back the default tools.
void CrashReport::setDiagnosticToolsForTesting(std::optional<DiagnosticTools> tools) {
    orvo::MutexLock guard(toolsMutex);
    testTools = std::move(tools);
}

// Takes the process's microstackshots, merges them into one tree and prints it under a line with
// the sample count and time range. The result is empty if nothing could be taken.
std::string CrashReport::microstackshotDescription() {
    std::size_t size = roundToPages(kInitialSize);
    std::vector<std::uint8_t> buffer;
    std::size_t length = 0;
    for (;;) {
        buffer.assign(size, 0);
        auto taken = orvo::Microstackshots::take(pid_, orvo::Microstackshots::kFlagMicrostackshots,
                                                 buffer.data(), buffer.size());
        if (taken) {
            length = *taken;
            break;
        }
        std::size_t grown = size + size / 2;
        // Only a too-small buffer is worth another try; any other error, or reaching the limit,
        // drops the section.
        if (taken.error().code != kTooSmall || grown >= kMaxSize) {
            return "";
        }
        size = roundToPages(grown);
    }
    if (length < 1) {
        return "";
    }
    Walk walk;
    // The reported length is capped at the buffer's size, so the walk stays inside memory owned
    // here.
    walkRecords(buffer.data(), std::min(length, buffer.size()), pid_, framesToSkip(), walk);
    if (walk.badThread) {
        return "Microstackshot error: Bad thread ID.\n";
    }
    // A record that overruns the data discards the tree, including samples merged before it.
    if (walk.inconsistent) {
        return walk.messages + "Microstackshot error: data inconsistant.\n";
    }
    const char* pattern = "%Y-%m-%d %H:%M:%S %z";
    std::string out = walk.messages;
    char line[256];
    std::snprintf(line, sizeof line, "Microstackshots: %d (from %s to %s)\n", walk.samples,
                  localText(static_cast<double>(walk.earliest.value_or(0)), pattern).c_str(),
                  localText(static_cast<double>(walk.latest), pattern).c_str());
    out += line;
    // Zero samples are kept away from log10, whose infinite result could not be converted to int.
    // For 250 samples log10 is about 2.4, giving a width of 3.
    int width = walk.samples > 0 ? static_cast<int>(std::ceil(std::log10(walk.samples))) : 0;
    appendStack(walk.root.children, out, 0, width);
    return out + "\n";
}

// Prints siblings from the highest count down without sorting the list. Each pass finds the
// largest count below bound and prints every node that has it, in list order. Counts 5, 9, 5 print
// 9 first, then both 5s, and a third pass finds nothing and returns.
void CrashReport::appendStack(const std::vector<std::unique_ptr<merged_stack_frame>>& list,
                              std::string& out, int indent, int width) {
    std::uint32_t bound = INT32_MAX;
    for (;;) {
        std::optional<std::uint32_t> largest;
        for (const auto& node : list) {
            std::uint32_t count = node->count;
            if (count < bound && (!largest || count > *largest)) {
                largest = count;
            }
        }
        if (!largest) {
            return;
        }
        for (const auto& node : list) {
            if (node->count != *largest) {
                continue;
            }
            char marker = node->kernel ? '*' : ' ';
            int count = static_cast<int>(node->count);
            auto address = static_cast<unsigned long long>(node->address);
            // Deep trees indent their lines past any fixed width: each line is a text of its own.
            if (const BinaryImage* image = binaryImageDictionaryForAddress(node->address)) {
                // An image without a start address counts from 0, so the printed offset equals the
                // address itself.
                std::uint64_t start = image->startAddress.value_or(0);
                out += formatText("%*s %c%-*d %s", indent, "", marker, width, count,
                                  image->identifier.empty() ? "???" : image->identifier.c_str());
                // 32-bit processes print the same digits through their narrower types.
                out += formatText(" %#llx + %lld [%#llx]\n", static_cast<unsigned long long>(start),
                                  static_cast<long long>(node->address - start), address);
            } else {
                out += formatText("%*s %c%-*d ??? [%#llx]\n", indent, "", marker, width, count,
                                  address);
            }
            // Children follow their parent directly, before its next sibling, two columns further
            // in.
            appendStack(node->children, out, indent + 2, width);
        }
        // The comparison with bound is strict, so each pass handles a smaller count and the loop
        // must end.
        bound = *largest;
    }
}

std::string CrashReport::diagnosticToolsDescription() const {
    DiagnosticTools tools;
    {
        // The tools are copied under the lock and run after it is released, so a slow tool does
        // not block setDiagnosticToolsForTesting.
        orvo::MutexLock guard(toolsMutex);
        if (testTools) {
            tools = *testTools;
        }
    }
    std::uint32_t timeout = toolTimeoutSeconds();
    return "\nDiagnostic Output: " + tools.memoryMapName + "\n" +
           runToolWithTimeout(tools.memoryMapTool, pid_, timeout) +
           "\nDiagnostic Output: " + tools.heapName + "\n" +
           runToolWithTimeout(tools.heapTool, pid_, timeout);
}

}  // namespace stallwatch
