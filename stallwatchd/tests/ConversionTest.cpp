/*
 * Builds capture files byte by byte in a sandboxed crash log folder, runs emitAllStackshots() over
 * them and compares the reports, the files left behind and the log with what is expected. The byte
 * helpers nest: u32() makes header words, block() puts type and length before a payload, and
 * capture() puts the file header before the blocks. The fixture replaces process-wide state such
 * as the log, the page size and the process names with fixed values, then undoes this when the
 * test ends. Expected report text therefore depends on the constants set here and not on the
 * machine.
 */
#include "stallwatchd/ReportConversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/SharedCaches.h"
#include "platform/kernel/StackshotRecords.h"
#include "platform/syslog/SystemLog.h"
#include "stallwatchd/CaptureFile.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StackshotRenderer.h"
#include "stallwatchd/StallWatch.h"
#include "testing/support/DeviceSandbox.h"

namespace {

using namespace stallwatch;
namespace fs = std::filesystem;

std::string u32(std::uint32_t v) {
    return std::string(reinterpret_cast<char*>(&v), 4);
}
// The length counts the 8 bytes of type and length as well, so a 3-byte payload is written with
// length 11.
std::string block(std::uint32_t type, const std::string& payload) {
    return u32(type) + u32(static_cast<std::uint32_t>(payload.size() + 8)) + payload;
}
// The four magic bytes are followed by zeros up to kArtraceHeaderSize, where the first block
// begins.
std::string capture(const std::string& blocks) {
    return "0TRA" + std::string(kArtraceHeaderSize - 4, '\0') + blocks;
}
// The raw bytes of one priority list entry. User data 0x1 is what the report test below expects to
// show as frontmost; 0 is not.
std::string entry(std::int32_t pid, std::uint64_t userData) {
    orvo::MemoryStatus::Entry e{pid, 0, userData, -1, 0};
    return std::string(reinterpret_cast<char*>(&e), sizeof e);
}

class ConversionTest : public ::testing::Test {
protected:
    ConversionTest() {
        orvo::SystemLog::startCapturingForTesting();
        DaemonLog::setLevel(1);
        StallWatch::shared().reset();
        // One tick is 125/3 nanoseconds, so 24,000,000 ticks make 1000 ms. The times in the
        // expected reports rest on this ratio.
        StallWatch::shared().msPerTick = 125 * 0.000001 / 3;
        setPageSizeForTesting(4096);
        orvo::MemoryStatus::useFixtureForTesting({}, 100);
        orvo::ProcessNames::setNameForTesting(5, "p5");
        orvo::ProcessNames::setNameForTesting(6, "p6");
        folder_ = orvo::DeviceRoot::path(kCrashLogFolder);
        fs::create_directories(folder_);
    }
    ~ConversionTest() override {
        DaemonLog::setLevel(0);
        setPageSizeForTesting(0);
        orvo::MemoryStatus::useRealForTesting();
        orvo::SharedCaches::useRealForTesting();
        orvo::ProcessNames::clearForTesting();
        orvo::SystemLog::stopCapturingForTesting();
    }

    // A stackshot block: one task named "app" with pid 5, taken at 2 s.
    static std::string shot(std::int32_t pid = 5) {
        orvo::stackshot::TaskFacts task;
        task.pid = pid;
        task.name = "app";
        // 48,000,000 ticks at 125/3 ns are 2 s, which the report prints as 2.000000. The time is
        // the last 8 bytes of the payload, after the stackshot records.
        std::uint64_t time = 48'000'000;
        return block(ARTRACE_BLOCK_STACKSHOT, orvo::stackshot::Builder().task(task).bytes() +
                                                  std::string(reinterpret_cast<char*>(&time), 8));
    }
    // The closing NUL is part of the format: a strings block without it makes the conversion
    // reject the file, as a case below shows.
    static std::string strings(const std::string& text) {
        return block(ARTRACE_BLOCK_STRINGS, text + std::string(1, '\0'));
    }
    // With no entries this is still a block, of length 8, and counts as a list that is present.
    static std::string list(const std::string& entries = "") {
        return block(ARTRACE_BLOCK_JETSAM_PRIORITY_LIST, entries);
    }
    void write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Names are relative to the crash log folder, so a file in a subfolder shows as "sub/...".
    // They are sorted because directory iteration has no fixed order.
    std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder_)) {
            if (e.is_regular_file()) {
                names.push_back(fs::relative(e.path(), folder_).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string read(const std::string& name) {
        auto bytes = orvo::Files::read(folder_ + "/" + name).valueOr(orvo::Data{});
        return std::string(bytes.begin(), bytes.end());
    }
    // Stopping the capture is what hands over the records, so they are gathered in log_ and the
    // capture is started again. The count therefore covers everything since the test began or
    // since log_ was last cleared.
    int logCount(const std::string& text) {
        auto records = orvo::SystemLog::stopCapturingForTesting();
        log_.insert(log_.end(), records.begin(), records.end());
        orvo::SystemLog::startCapturingForTesting();
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const auto& r) {
            return r.message.find(text) != std::string::npos;
        }));
    }

    DeviceSandbox sandbox_;
    std::string folder_;
    std::vector<orvo::SystemLog::Record> log_;
};

TEST_F(ConversionTest, MalformedCapturesConvertNothingAndSayWhy) {
    // One block of each kind, enough for a report on its own. Cases that put it ahead of a broken
    // block show that a fault later in the file also holds back the complete group before it.
    const std::string good = shot() + list() + strings("S");
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The lengths sit right at the limits. 4 is below the 8-byte header, and kMaxBlockLength + 1
    // is one past the largest allowed. The 401 block claims 100 bytes where 11 are left, "1234567"
    // is one byte short of the 8-byte time, and a trailing "abc" is 3 bytes of an 8-byte header.
    const std::vector<Case> cases{
        {"header cut short", "0TR", "emitStackshot: truncated artrace_file_header:"},
        {"wrong magic", "XTRA" + std::string(5000, '\0'), "Wrong magic number in .arhang file:"},
        {"bad block type", capture(good + block(403, "x")), "Bad header type: 403."},
        {"length below the header", capture(u32(400) + u32(4) + good), "of length 4 outside 8"},
        {"length above the largest block", capture(u32(400) + u32(kMaxBlockLength + 1)),
         "outside 8 to 4194312"},
        {"length past the end of the file", capture(good + u32(401) + u32(100) + "abc"),
         "Contents of block (type 401.) truncated. past the end of the file"},
        {"stackshot shorter than its time", capture(block(400, "1234567") + list() + strings("S")),
         "Stackshot block shorter than its time"},
        {"strings without a NUL", capture(shot() + list() + block(401, "no nul")),
         "Strings block without its NUL"},
        {"cut mid-header", capture(good + "abc"), "File truncted mid-block:"},
        {"a kind missing", capture(shot() + strings("S")),
         "stackshots=1, strings present, jetsam priority list missing"},
    };
    for (const auto& c : cases) {
        auto path = folder_ + "/stacks+a-hang-2026-01-01-000000.arhang";
        write(path, c.bytes);
        emitAllStackshots();
        // An empty folder means two things: no report was written, and the malformed capture
        // itself was removed. The next case can therefore reuse the same path.
        EXPECT_EQ(files(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(logCount(c.message), 1) << c.name;
        // Without this, a message from an earlier case could be counted again for a later one.
        log_.clear();
    }
}

TEST_F(ConversionTest, ReportsAreNumberedBesideTheirCaptureAtMostFive) {
    // Three complete groups give three reports, numbered 0 to 2 in the order of the groups.
    write(folder_ + "/stacks+a-hang-1.arhang",
          capture(shot() + list() + strings("one\n") + shot() + list() + strings("two\n") + shot() +
                  list() + strings("three\n")));
    // The second stackshot and list have no strings block to go with them, so only report 0 is
    // expected from this file.
    write(folder_ + "/sub/stacks+b-hang-2.arhang",
          capture(shot() + list() + strings("b\n") + shot() + list()));  // one strings block
    // One group more than the limit of five: reports 0 to 4 are written, and the sixth group
    // leaves a single log line.
    std::string six;
    for (int i = 0; i < 6; ++i) {
        six += shot() + list() + strings("six" + std::to_string(i) + "\n");
    }
    write(folder_ + "/stacks+c-launch-hang-3.arhang", capture(six));
    write(folder_ + "/stacks+d-hang-4.arhang.processing", capture(six));  // left by an ended run
    write(folder_ + "/notes.txt", "not a capture");

    emitAllStackshots();
    // A report takes its capture's name with ".arhang" replaced by "-<number>.ips", and stays in
    // the same folder. Converted captures are gone from the list, while the .processing file and
    // the unrelated text file are untouched.
    EXPECT_EQ(files(), (std::vector<std::string>{
                           "notes.txt", "stacks+a-hang-1-0.ips", "stacks+a-hang-1-1.ips",
                           "stacks+a-hang-1-2.ips", "stacks+c-launch-hang-3-0.ips",
                           "stacks+c-launch-hang-3-1.ips", "stacks+c-launch-hang-3-2.ips",
                           "stacks+c-launch-hang-3-3.ips", "stacks+c-launch-hang-3-4.ips",
                           "stacks+d-hang-4.arhang.processing", "sub/stacks+b-hang-2-0.ips"}));
    EXPECT_EQ(logCount("Ignoring stackshot - saw more than 5 (MAX_STACKSHOTS_IN_SEQUENCE)"), 1);
    // The strings block opens the report, so its text tells which group a number belongs to:
    // report 1 starts with the second group's "two".
    EXPECT_TRUE(read("stacks+a-hang-1-1.ips").starts_with("two\nMachAbsoluteTimeSecs: 2.000000\n"));
    EXPECT_TRUE(read("stacks+c-launch-hang-3-4.ips").starts_with("six4\n"));
    struct stat status {};
    ASSERT_EQ(::stat((folder_ + "/stacks+a-hang-1-0.ips").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
    // may read.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(ConversionTest, ReportHoldsItsPartsInOrder) {
    orvo::SharedCaches::Uuid cacheId{0xab, 0xcd, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The first cache has the same UUID as the task, so the task's slide of 0x100 is added to its
    // images: 0x1000 prints as 0x1100 and 0x2000 as 0x2100. The second has no UUID to match, so
    // 0x3000 stays as it is. An image without a UUID prints its address alone.
    orvo::SharedCaches::useFixtureForTesting(
        {{cacheId, "arm64e", {{0x1000, cacheId}, {0x2000, std::nullopt}}},
         {std::nullopt, "x86_64h", {{0x3000, cacheId}}}});
    orvo::stackshot::TaskFacts task;
    task.pid = 5;
    task.name = "app";
    task.sharedCacheUuid = cacheId;
    task.sharedCacheSlide = 0x100;
    std::uint64_t time = 24'000'000;
    auto stackshot =
        block(ARTRACE_BLOCK_STACKSHOT, orvo::stackshot::Builder().task(task).bytes() +
                                           std::string(reinterpret_cast<char*>(&time), 8));
    // Pids 5 and 6 carry user data 0x1 and each get a frontmost line, in list order; pid 9 has 0
    // and gets none. Only pid 5 has a process section, as it is the only task in the stackshot.
    write(folder_ + "/stacks+app-hang-5.arhang",
          capture(stackshot + list(entry(5, 0x1) + entry(9, 0) + entry(6, 0x1)) +
                  strings("{\"bug_type\":\"188\"}\n")));
    emitAllStackshots();
    EXPECT_EQ(read("stacks+app-hang-5-0.ips"),
              "{\"bug_type\":\"188\"}\n"
              "Frontmost process PID:    5\n"
              "Frontmost process PID:    6\n"
              "MachAbsoluteTimeSecs: 1.000000\n"
              "\nProcess 5 info:\n"
              "\tFrontmost\n"
              "\tpage faults:                   0\n"
              "\tpage-ins:                      0\n"
              "\tcopy-on-write faults:          0\n"
              "\ttimes throttled:               0\n"
              "\ttimes did throttle:            0\n"
              "\tdonating PIDs: \n"
              "\tuser   time in task:           0.000000 seconds\n"
              "\tsystem time in task:           0.000000 seconds\n"
              "\nProcess 5 app threads:\n"
              "\n"
              "\nGlobal binary images arm64e:\n"
              "0x1100\t<abcd0102030405060708090a0b0c0d0e>\n"
              "0x2100\n"
              "\nGlobal binary images x86_64h:\n"
              "0x3000\t<abcd0102030405060708090a0b0c0d0e>\n");
}

TEST_F(ConversionTest, ACaptureStillBeingWrittenWaitsAndAReportIsReplacedWhole) {
    auto active = folder_ + "/stacks+a-hang-7.arhang";
    write(active, capture(shot() + list() + strings("new\n")));
    // It is longer than the new report, so writing over it in place would leave a run of 'o' at
    // the end, which the search below would find.
    write(folder_ + "/stacks+a-hang-7-0.ips", std::string(100000, 'o'));  // an older, longer one
    {
        // The inner scope releases the lock before emitAllStackshots() runs on this same thread.
        orvo::MutexLock guard(StallWatch::shared().activeCaptureLock);
        StallWatch::shared().activeCapture = active;
    }
    emitAllStackshots();
    // While its path is the active capture, the file is neither converted nor removed, and the old
    // report keeps its full size.
    EXPECT_TRUE(orvo::Files::exists(active));
    EXPECT_EQ(read("stacks+a-hang-7-0.ips").size(), 100000u);
    {
        orvo::MutexLock guard(StallWatch::shared().activeCaptureLock);
        StallWatch::shared().activeCapture.clear();
    }
    emitAllStackshots();
    EXPECT_FALSE(orvo::Files::exists(active));
    auto report = read("stacks+a-hang-7-0.ips");
    EXPECT_TRUE(report.starts_with("new\n"));
    EXPECT_EQ(report.find('o' + std::string(50, 'o')), std::string::npos);  // no old tail
    // Only the new report remains: no capture, no .processing file and no temporary file.
    EXPECT_EQ(files().size(), 1u);
}

}  // namespace
