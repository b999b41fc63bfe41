/*
 * Checks the text that stackshotDescription() makes from raw stackshot bytes. The tests describe
 * memory, tasks and threads as plain facts, let Builder turn them into record bytes, in some cases
 * damage those bytes, and pass them to the fixture's render(). One test compares a whole text
 * exactly, one looks for fragments that must or must not appear, and one ignores the text and
 * looks at the image dictionary that rendering fills as a side effect.
 */
#include "stallwatchd/StackshotRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/StackshotRecords.h"

namespace {

using namespace orvo::stackshot;
using stallwatch::ImageDictionary;
using stallwatch::stackshotDescription;
using Entry = orvo::MemoryStatus::Entry;

class RendererTest : public ::testing::Test {
protected:
    // Fixes the inputs that do not come from the stackshot bytes, so that the expected text is the
    // same on every machine. The 42 given here is what the golden text shows as the jetsam level.
    RendererTest() {
        stallwatch::setPageSizeForTesting(4096);
        orvo::MemoryStatus::useFixtureForTesting({}, 42);
        for (int pid : {7, 8, 9}) {
            orvo::ProcessNames::setNameForTesting(pid, "proc" + std::to_string(pid));
        }
        // The home screen case depends on this name: its list entry has no flag set and its task
        // record is named "x", yet pid 33 must be shown as frontmost.
        orvo::ProcessNames::setNameForTesting(33, "Draymoor");
    }
    // The overrides are static and outlive the fixture, so without this they would reach tests
    // that run later in the same process.
    ~RendererTest() override {
        stallwatch::setPageSizeForTesting(0);
        orvo::MemoryStatus::useRealForTesting();
        orvo::ProcessNames::clearForTesting();
    }

    // Runs the renderer over the bytes as they stand, whole or damaged. An empty entry list means
    // that no process has memory status data.
    std::string render(const std::string& bytes, const std::vector<Entry>& entries = {}) {
        std::string out;
        stackshotDescription(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             entries.size(), entries.data(), images_);
        return out;
    }
    // Passed to every render() of a test and kept between calls. GoogleTest builds a new fixture
    // for each test, so it starts empty in each.
    ImageDictionary images_;
};

// Fields not set here keep their TaskFacts defaults, so a test spells out just the facts it is
// about.
TaskFacts task(std::int32_t pid, const char* name) {
    TaskFacts facts;
    facts.pid = pid;
    facts.name = name;
    return facts;
}

// Compares the complete text, so a change in wording, padding or line order in the renderer must
// be repeated here. The values are picked so that conversions and sums show in the result.
TEST_F(RendererTest, GoldenTextOfMemoryTaskImagesAndThreads) {
    MemoryFacts memory;
    memory.freePages = 100;
    memory.activePages = 2;
    memory.wiredPages = 3;
    memory.busyBufferCount = -1;
    memory.pagesWanted = 5;
    memory.pagesReclaimed = 6;
    memory.pressureValid = true;
    TaskFacts t = task(7, "Velmar");
    // The task line adds ended threads to those in the snapshot: 24,000,000 + 48,000,000 ticks, at
    // 24,000,000 a second, give 3.000000 seconds.
    t.terminatedUserTime = 24'000'000;  // one second
    // With the 24 ticks of the thread below, this makes 12,000,024 ticks, printed as 0.500001
    // seconds.
    t.terminatedSystemTime = 12'000'000;
    t.suspendCount = 2;
    // 1,048,576 pages of 4096 bytes are 4,294,967,296 bytes; the same product in 32 bits would
    // wrap to 0.
    t.residentPages = 1'048'576;  // 4 GiB: beyond 32 bits
    t.pageFaults = 11;
    t.pageIns = 12;
    t.copyOnWriteFaults = 13;
    t.flags = kTaskFlag64BitAddresses | kTaskFlagFrozen;
    t.timesThrottled = 14;
    t.timesDidThrottle = 15;
    // The second image has address 0 and an all-zero identifier. It must still get its line, " 0
    // <000...>", rather than be skipped.
    t.loadInfos = {{0x100000000ULL, {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                   {0, {}}};
    t.donatingPids = {3, 44};
    ThreadFacts th;
    th.threadId = 0x2a;
    th.waitEvent = 0;
    th.continuation = 0xfeed;
    th.state = TH_WAIT | TH_UNINT;
    th.basePriority = 31;
    th.scheduledPriority = 47;
    // Given out of order on purpose of the check: the text lists bits from low to high, 0x4,
    // 0x800, 0x1000, and a bit without a name appears as TH_SFLAG_UNKNOWN_0x0800.
    th.schedulingFlags = 0x800 | 0x4 | 0x1000;
    // Just the user bit is set, so one record mixes widths: two four-byte kernel frames, then one
    // eight-byte user frame. Using one width for both would misread the frames.
    th.flags = kThreadFlag64BitUserFrames;  // kernel frames in 32 bits
    th.effectiveQos = 4;
    // 9 matches no known class, so the text must show the number beside QOS_CLASS_UNKNOWN.
    th.requestedQos = 9;
    th.requestedQosOverride = 0;
    th.kernelFrames = {0x1111, 0x2222};
    th.userFrames = {0x7fff00001234ULL};
    th.userTime = 48'000'000;
    th.systemTime = 24;
    // A thread with hardly any facts shows which lines are optional: there is no continuation,
    // kernel or user line, and state 0 leaves an empty word, hence the two spaces in "thread 0x2b
    // 0".
    ThreadFacts idle;
    idle.threadId = 0x2b;
    idle.state = 0;
    auto bytes = Builder().memory(memory).task(t).thread(th).thread(idle).bytes();

    // Flag 0x1 in the entry for pid 7 is what produces the "Frontmost" line.
    EXPECT_EQ(render(bytes, {{7, 0, 0x1, -1, 0}}),
              "Jetsam Level:             42\n"
              "Free Pages:              100\n"
              "Active Pages:              2\n"
              "Inactive Pages:            0\n"
              "Purgeable Pages:           0\n"
              "Wired Pages:               3\n"
              "Speculative Pages:         0\n"
              "Throttled Pages:           0\n"
              "File-backed Pages:         0\n"
              "Compressions:              0\n"
              "Decompressions:            0\n"
              "Compressor Size:           0\n"
              "Busy Buffer Count:        -1\n"
              "Pages Wanted:              5\n"
              "Pages Reclaimed:           6\n"
              "\nProcess 7 info:\n"
              "\tFrontmost\n"
              "\tSuspended with suspend count: 2\n"
              "\tfrozen:                    true\n"
              "\tresident memory bytes:  4294967296\n"
              "\tpage faults:                  11\n"
              "\tpage-ins:                     12\n"
              "\tcopy-on-write faults:         13\n"
              "\ttimes throttled:              14\n"
              "\ttimes did throttle:           15\n"
              "\tdonating PIDs: 3, 44\n"
              "\tuser   time in task:           3.000000 seconds\n"
              "\tsystem time in task:           0.500001 seconds\n"
              "\nProcess 7 binary images:\n"
              " 0x100000000 <deadbeef000102030405060708090a0b>\n"
              " 0 <00000000000000000000000000000000>\n"
              "\nProcess 7 Velmar threads:\n"
              "thread 0x2a TH_WAIT|TH_UNINT 0\n"
              "\tthread priority:               47\n"
              "\tBase thread priority:          31\n"
              "\trequested qos:           QOS_CLASS_UNKNOWN (9)\n"
              "\trequested qos overrride: QOS_CLASS_UNSPECIFIED\n"
              "\teffective qos:           QOS_CLASS_DEFAULT\n"
              "\tthread sched flags: TH_SFLAG_THROTTLED|TH_SFLAG_UNKNOWN_0x0800|"
              "TH_SFLAG_PENDING_THROTTLE_DEMOTION\n"
              "\tkernel cont: 0xfeed\n"
              "\tkernel: 0x1111 0x2222\n"
              "\tuser: 0x7fff00001234\n"
              "\tuser   time in thread:     2.000000 seconds\n"
              "\tsystem time in thread:     0.000001 seconds\n"
              "thread 0x2b  0\n"
              "\tthread priority:                0\n"
              "\tBase thread priority:           0\n"
              "\trequested qos:           QOS_CLASS_UNSPECIFIED\n"
              "\trequested qos overrride: QOS_CLASS_UNSPECIFIED\n"
              "\teffective qos:           QOS_CLASS_UNSPECIFIED\n"
              "\tthread sched flags:     none\n"
              "\tuser   time in thread:     0.000000 seconds\n"
              "\tsystem time in thread:     0.000000 seconds\n"
              "\n");
}

TEST_F(RendererTest, EdgeCasesAsTabled) {
    TaskFacts narrow = task(8, "old");
    narrow.flags = 0;
    narrow.loadInfos = {{0xabcd, {}}};
    MemoryFacts noPressure;
    TaskFacts unterminated = task(9, "");
    auto unterminatedBytes = Builder().task(unterminated).bytes();
    // The name field starts at byte 100 of the task record. With all 17 bytes filled, the reader
    // has to stop at the field's width, and exactly 17 letters are expected.
    std::memset(unterminatedBytes.data() + 100, 'N', 17);  // no NUL in the name's 17 bytes
    auto cut = Builder().task(task(7, "cut")).bytes();
    auto huge = Builder().task(task(7, "huge")).bytes();
    std::uint32_t many = 0xFFFFFFFF;
    // Overwrites the load info count at byte 56. The claimed list reaches far beyond the buffer,
    // so the whole task must be left out, not printed in part.
    std::memcpy(huge.data() + 56, &many, 4);

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Entry> entries;
        // An empty list checks nothing; such a case then rests on the other list and on the final
        // newline check.
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    };
    // For damaged input the rule is that an incomplete record adds no text of its own, while
    // complete records before it still do: a task followed by 300 bytes of a thread keeps its
    // heading and shows no thread.
    const std::vector<Case> cases{
        {"one task without threads",
         Builder().task(task(7, "solo")).bytes(),
         {},
         {"\nProcess 7 info:\n", "\tuser   time in task:           0.000000 seconds\n",
          "\nProcess 7 solo threads:\n\n"},
         {"Frontmost", "binary images"}},
        {"32-bit addresses", Builder().task(narrow).bytes(), {}, {" 0xabcd <0000"}, {}},
        {"memory without pressure",
         Builder().memory(noPressure).bytes(),
         {},
         {"Busy Buffer Count:         0\nMem Pressure:    Unavailable\n"},
         {"Pages Wanted"}},
        {"not in the list",
         Builder().task(task(8, "x")).bytes(),
         {{7, 0, 0x1, -1, 0}},
         {},
         {"Frontmost"}},
        {"bit 8 with priority 10",
         Builder().task(task(8, "x")).bytes(),
         {{8, 10, 0x100, -1, 0}},
         {"\tFrontmost\n"},
         {}},
        {"bit 8 with another priority",
         Builder().task(task(8, "x")).bytes(),
         {{8, 9, 0x100, -1, 0}},
         {},
         {"Frontmost"}},
        {"the home screen",
         Builder().task(task(33, "x")).bytes(),
         {{33, 0, 0, -1, 0}},
         {"\tFrontmost\n"},
         {}},
        {"unknown magic",
         std::string("\x78\x56\x34\x12", 4) + std::string(100, '\0'),
         {},
         {"Error: unrecognized magic value 0x12345678\n\n"},
         {"Process"}},
        {"a name without its NUL",
         unterminatedBytes,
         {},
         {"\nProcess 9 NNNNNNNNNNNNNNNNN threads:\n"},
         {}},
        {"a task cut short", cut.substr(0, cut.size() - 1), {}, {}, {"Process"}},
        {"load infos past the end", huge, {}, {}, {"Process"}},
        {"a thread cut short",
         Builder().task(task(7, "t")).bytes() +
             Builder().thread(ThreadFacts{}).bytes().substr(0, 300),
         {},
         {"\nProcess 7 t threads:\n\n"},
         {"thread 0"}},
    };
    for (const auto& c : cases) {
        auto text = render(c.bytes, c.entries);
        for (const auto& part : c.contains) {
            EXPECT_NE(text.find(part), std::string::npos) << c.name << "\n" << text;
        }
        for (const auto& part : c.lacks) {
            EXPECT_EQ(text.find(part), std::string::npos) << c.name << "\n" << text;
        }
        // Holds for damaged input too, even where no process is printed.
        EXPECT_TRUE(text.ends_with("\n")) << c.name;
    }
    // Four bytes are enough to report a magic value. They are stored low byte first, so 78 56 34
    // 12 reads as 0x12345678; the explicit length keeps the string at exactly four bytes.
    EXPECT_EQ(render(std::string("\x78\x56\x34\x12", 4)),
              "Error: unrecognized magic value 0x12345678\n\n");
}

// Both tasks name the same shared cache but different slides. The dictionary is keyed by the
// identifier as upper-case dashed text, so it ends with one entry, holding the slide of the task
// that comes later in the bytes.
TEST_F(RendererTest, LaterTaskSlideWinsForTheSameSharedCache) {
    TaskFacts a = task(7, "a");
    TaskFacts b = task(8, "b");
    a.sharedCacheUuid =
        b.sharedCacheUuid = {0xab, 0xcd, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    a.sharedCacheSlide = 0x1000;
    b.sharedCacheSlide = 0x2000;
    // The returned text is dropped; the call is made for what it stores in images_.
    render(Builder().task(a).task(b).bytes());
    ASSERT_EQ(images_.size(), 1u);
    EXPECT_EQ(images_.at("ABCD0102-0304-0506-0708-090A0B0C0D0E"), 0x2000u);
}

}  // namespace
