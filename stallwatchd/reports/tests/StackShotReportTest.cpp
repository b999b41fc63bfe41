/*
 * The tests build a report against fixed kernel answers and a virtual clock and compare its text,
 * whole or in parts, with what is expected. The fixture installs those answers on top of the
 * temporary device root, and a test replaces single ones before it asks for a text. The memory
 * part of an expected text is rendered from the same record that the fake capture returns, so
 * these tests pin what surrounds it and not its own layout. Shared caches come from arm64Cache(),
 * either written below the device root for the folder listing or handed as bytes to the walk.
 */
#include "stallwatchd/reports/StackShotReport.h"

#include "platform/core/Clock.h"
#include "platform/kernel/KernelTraceControl.h"
#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/Stackshot.h"
#include "platform/kernel/StackshotRecords.h"
#include "platform/kernel/Thermal.h"
#include "stallwatchd/reports/GlobalBinaryImages.h"
#include "stallwatchd/reports/SharedCacheWalk.h"
#include "stallwatchd/reports/tests/ReportFixture.h"
#include "stallwatchd/reports/tests/SharedCacheBuilder.h"

using stallwatch::StackShotReport;

namespace {

std::array<std::uint8_t, 16> uuidFrom(std::uint8_t first) {
    std::array<std::uint8_t, 16> uuid;
    for (int i = 0; i < 16; ++i) {
        uuid[i] = static_cast<std::uint8_t>(first + i);
    }
    return uuid;
}

// The third image reuses the header at 0x1000, so writing it replaces libA's commands: libA's
// __DATA segment is no longer counted, and both entries show one __TEXT segment and the same UUID.
// libB has no UUID command, which brings out the placeholder text.
SharedCacheBuilder arm64Cache() {
    SharedCacheBuilder cache("vesk_v1   arm64");
    cache.cacheUuid(0xA0)
        .image({0x1000,
                0x3000,
                "/usr/lib/libA.so",
                uuidFrom(0),
                {{"__TEXT", SharedCacheBuilder::kBase + 0x1000},
                 {"__DATA", SharedCacheBuilder::kBase + 0x5000}}},
               SharedCacheBuilder::kBase + 0x1000)
        .image({0x2000,
                0x3100,
                "/usr/lib/libB.so",
                std::nullopt,
                {{"__TEXT", SharedCacheBuilder::kBase + 0x2000}}},
               SharedCacheBuilder::kBase + 0x2000)
        .image({0x1000,
                0x800,
                "/usr/lib/libAlias.so",
                uuidFrom(0),
                {{"__TEXT", SharedCacheBuilder::kBase + 0x1000}}},
               SharedCacheBuilder::kBase + 0x1000);
    return cache;
}

// The base SetUp has to run first, because writeVersion stores its file below the root made there;
// TearDown ends with the base for the same reason.
class StackShotReportTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        orvo::Stackshot::useFixtureForTesting(memoryRecord());
        // Process 77 is the one the reports name as frontmost; 78 differs from it only in its pid
        // and third value.
        orvo::MemoryStatus::useFixtureForTesting({{77, 10, 1, -1, 0}, {78, 10, 0, -1, 0}}, 42);
        orvo::ProcessNames::setNameForTesting(77, "Velmar");
        orvo::ProcessNames::setNameForTesting(78, "other");
        orvo::Thermal::useFixtureForTesting({2, {31, 42}, {}});
        // The last file time is remembered across reports, and the clock starts each test at the
        // same instant. Without this, the first report of a test could get the milliseconds meant
        // for a second report within one second.
        StackShotReport::forgetPreviousFileTimeForTesting();
        // The image text is remembered too, so a test could otherwise see the caches of the one
        // before it.
        stallwatch::forgetGlobalBinaryImagesForTesting();
        writeVersion("/System/version.plist", {{"productName", orvo::Value("Lindqvar OS")},
                                               {"productVersion", "9.1"},
                                               {"build", "9A100"}});
        // This is 22:13:20.125 UTC on 14 November 2023; the fraction shows up in file times.
        orvo::Clock::useVirtual(orvo::Date(1'700'000'000.125));
    }
    void TearDown() override {
        orvo::Clock::useReal();
        orvo::Stackshot::useRealForTesting();
        orvo::MemoryStatus::useRealForTesting();
        orvo::ProcessNames::clearForTesting();
        orvo::Thermal::useRealForTesting();
        orvo::KernelTraceControl::useRealForTesting();
        stallwatch::forgetGlobalBinaryImagesForTesting();
        ReportTest::TearDown();
    }
    // The record holds memory facts and nothing else. That is enough for a "Jetsam Level:" line,
    // which the tests take as the sign that a capture was rendered.
    static std::string memoryRecord() {
        orvo::stackshot::MemoryFacts memory;
        memory.freePages = 100;
        return orvo::stackshot::Builder().memory(memory).bytes();
    }
    // The priority list is read at the time of the call, so a test that replaces the memory-status
    // fixture must do so before it calls this.
    static std::string renderedMemory() {
        std::string bytes = memoryRecord();
        std::string out;
        stallwatch::ImageDictionary images;
        std::vector<orvo::MemoryStatus::Entry> entries = orvo::MemoryStatus::priorityList();
        stallwatch::stackshotDescription(out, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size(), entries.size(), entries.data(), images);
        return out;
    }
    void writeCache(const std::string& name, const std::string& bytes) {
        // The name is appended without a separator, so the folder constant must end with its own
        // slash.
        writeDeviceFile(std::string(stallwatch::kSharedCacheFolder) + name, bytes);
    }
};

}  // namespace

TEST_F(StackShotReportTest, ReasonRunsOfNewlinesCollapse) {
    // A run of newlines shrinks to one, while a single newline at the end stays. The constructor
    // and setReason apply the same rule.
    StackShotReport report("first\n\n\nsecond\n\nthird\n", {});
    EXPECT_EQ(report.reason(), "first\nsecond\nthird\n");
    report.setReason("a\n\nb");
    EXPECT_EQ(report.reason(), "a\nb");
}

TEST_F(StackShotReportTest, ExceptionCodesAreEightHexDigitsEach) {
    EXPECT_EQ(StackShotReport("r", {1, 2}).exceptionCodesDescription(), "0x00000001, 0x00000002");
    EXPECT_EQ(StackShotReport("r", {}).exceptionCodesDescription(), "");
    EXPECT_EQ(StackShotReport("r", {0xDEADBEEF}).exceptionCodesDescription(), "0xdeadbeef");
}

TEST_F(StackShotReportTest, BufferTooSmallIsRetriedWithDoubleTheSizeUpTo2MiB) {
    struct Case {
        // The number of captures that fail for lack of room before one succeeds.
        int tooSmall;
        std::string messages;
        bool captured;
    };
    const std::string again = "Stackshot trace buffer size too small, trying again with ";
    // A message names the size about to be tried. One refusal leads to 524288 bytes, and three
    // lead to 2097152, which still succeeds. A fourth refusal comes at the largest size, so there
    // is nothing left to double and no record.
    const Case cases[] = {
        {0, "", true},
        {1, again + "524288 bytes.\n", true},
        {3, again + "524288 bytes.\n" + again + "1048576 bytes.\n" + again + "2097152 bytes.\n",
         true},
        {4,
         again + "524288 bytes.\n" + again + "1048576 bytes.\n" + again + "2097152 bytes.\n" +
             "Max stackshot trace buffer size (2097152 bytes) reached, giving up.\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooSmall);
        orvo::Stackshot::useFixtureAfterTooSmallForTesting(memoryRecord(), c.tooSmall);
        StackShotReport report("hang", {});
        std::string text = report.systemReport();
        EXPECT_EQ(report.traceErrorString(), c.messages);
        // The messages stand directly below the frontmost line; with no refusal this checks that
        // line alone.
        EXPECT_NE(text.find("Frontmost process PID:    77\n" + c.messages), std::string::npos);
        EXPECT_EQ(text.find("Jetsam Level:") != std::string::npos, c.captured);
    }
}

TEST_F(StackShotReportTest, FileTimesWithinOneSecondDifferInTheirMilliseconds) {
    StackShotReport first("r", {});
    first.acquireStackshotWithoutKTrace();
    orvo::Clock::advance(std::chrono::milliseconds(250));
    StackShotReport second("r", {});
    second.acquireStackshotWithoutKTrace();
    EXPECT_EQ(first.acquireTime(), "2023-11-14 22:13:20 +0000");
    EXPECT_EQ(first.acquireTimeFileFormat(), "2023-11-14-221320");
    // The second capture is at 20.125 + 0.250 = 20.375 seconds, the same second as the first, so
    // its name needs the milliseconds to differ.
    EXPECT_EQ(second.acquireTimeFileFormat(), "2023-11-14-221320.375");
    // This moves on to 21.375, a new second, so the third name is short again.
    orvo::Clock::advance(std::chrono::seconds(1));
    StackShotReport third("r", {});
    third.acquireStackshotWithoutKTrace();
    EXPECT_EQ(third.acquireTimeFileFormat(), "2023-11-14-221321");
}

TEST_F(StackShotReportTest, GoldenTextOfTheHeaderFrontmostAndTail) {
    writeCache("vesk_shared_cache_arm64", arm64Cache().text());
    StackShotReport report("main thread\n\n\nstuck", {1, 2});
    report.setIncidentID("11111111-2222-3333-4444-555555555555");
    report.setIncludeSyslog(false);
    // The reason's three newlines have become one, which splits it over two lines. The header at
    // 0x1000 is listed once although two table entries point to it, and the addresses are the
    // unslid ones.
    std::string expected =
        "Incident Identifier: 11111111-2222-3333-4444-555555555555\n"
        "Pellowtracker Key:   key-of-the-device\n"
        "Hardware Model:      Quennet7,2\n"
        "OS Version:          Lindqvar OS 9.1 (9A100)\n"
        "Kernel version:      Orvo 21.4.0 Orvo Kernel 21.4.0: root\n"
        "Date:                2023-11-14 22:13:20 +0000\n"
        "Exception Code:      0x00000001, 0x00000002\n"
        "Reason:              main thread\nstuck\n"
        "\n"
        "Thermal Level:       2\n"
        "Thermal Sensors:     31 42\n"
        "\n"
        "Frontmost process PID:    77\n" +
        renderedMemory() +
        "\nGlobal binary images arm64:\n"
        "0x180001000\t<000102030405060708090a0b0c0d0e0f>\n"
        "0x180002000\t<           no uuid              >\n"
        "\n**End**\n";
    EXPECT_EQ(report.description(), expected);
}

TEST_F(StackShotReportTest, MissingPartsHaveTheirFixedTexts) {
    orvo::Thermal::useFixtureForTesting({});
    orvo::MemoryStatus::useFixtureForTesting({}, 42);
    orvo::SystemFacts::setForTesting(orvo::SystemFacts{});
    // The UDID line, absent from the golden text, is expected here together with this file.
    writeDeviceFile("/TolvaneInternal/Library/PreferenceBundles/Carrier Settings.bundle", "");
    StackShotReport report("r", {});
    std::string text = report.systemReport();
    EXPECT_NE(text.find("OS Version:          Lindqvar OS 9.1 (9A100)\n"
                        "UDID:                udid-of-the-device\n"
                        "Kernel version:      (null)\n"),
              std::string::npos);
    EXPECT_NE(text.find("Reason:              r\n\nThermal data unavailable\n\n"
                        "Could not get the memory-status priority list\n"),
              std::string::npos);
    // Without cache files the images section is left out altogether, so the end marker follows the
    // memory part directly.
    EXPECT_TRUE(text.ends_with("Could not get the memory-status priority list\n" +
                               renderedMemory() + "\n**End**\n"));
}

TEST_F(StackShotReportTest, SecondTextCapturesAgain) {
    // The one refusal is used up by the first text. The second captures anew and succeeds at once,
    // so its text must carry neither the old message nor an empty capture.
    orvo::Stackshot::useFixtureAfterTooSmallForTesting(memoryRecord(), 1);
    StackShotReport report("r", {});
    EXPECT_NE(report.systemReport().find("too small"), std::string::npos);
    std::string second = report.systemReport();
    EXPECT_EQ(second.find("too small"), std::string::npos);
    EXPECT_NE(second.find("Jetsam Level:"), std::string::npos);
}

TEST_F(StackShotReportTest, InternalInstallsAddTheSystemLogAndTheKernelTrace) {
    StackShotReport ordinary("r", {});
    EXPECT_FALSE(ordinary.hasKTraceUtil());
    // Asking for the trace on an ordinary install adds nothing after the end marker.
    EXPECT_TRUE(ordinary.systemReportWithKTrace(true).ends_with("\n**End**\n"));

    setInternal(true);
    orvo::LogStore::useFixtureForTesting(
        {true, {{1'700'000'000, "kernel", 0, "Notice", "up"}}, {}});
    orvo::KernelTraceControl::Fixture trace;
    trace.info =
        orvo::KernelTraceControl::BufferInfo{1, orvo::KernelTraceControl::kBufferInitialised};
    trace.events.resize(1);
    orvo::KernelTraceControl::useFixtureForTesting(trace);
    StackShotReport report("r", {});
    ASSERT_TRUE(report.hasKTraceUtil());
    std::string text = report.systemReportWithKTrace(true);
    // The system log comes before the end marker and the kernel trace after it, so whatever
    // follows this tail must be the trace string itself.
    std::string tail =
        "\n\nSyslog:\n2023-11-14 22:13:20.000 kernel[0]: <Notice> up\n\n\n**End**\n"
        "ktrace:\n";
    std::size_t at = text.find(tail);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at + tail.size()), report.ktraceString());
    // 5504 characters are 1376 groups of four, which hold up to 4128 bytes: the head and 32 more.
    EXPECT_EQ(report.ktraceString().size(), 5504u);  // base64 of a 4096-byte head and one event
}

TEST_F(StackShotReportTest, SharedCacheFolderListsEveryCacheWithoutExtension) {
    writeCache("vesk_shared_cache_arm64", arm64Cache().text());
    // The prefix matches, but the extension keeps this file out of the list; other_cache below
    // fails on the prefix.
    writeCache("vesk_shared_cache_arm64.map", "ignored");
    // One byte short of 0x7000, a size the walk refuses in the next test. The listing keeps the
    // heading and shows no rows.
    writeCache("vesk_shared_cache_armv7s",
               SharedCacheBuilder("vesk_v1  armv7s", false, 28'671).text());
    writeCache("vesk_shared_cache_i386", "");
    writeCache("other_cache", "ignored");
    // Slides are looked up by the text of the cache's UUID. libA moves from 0x180001000 to
    // 0x180011000, while the row without a UUID keeps its address.
    stallwatch::ImageDictionary slides{{stallwatch::uuidText(uuidFrom(0xA0).data()), 0x10000}};
    std::string folder = orvo::DeviceRoot::path(stallwatch::kSharedCacheFolder);
    // A directory listing has no fixed order, so this text can match reliably only if the caches
    // are taken by name.
    std::string expected =
        "\nGlobal binary images arm64:\n"
        "0x180011000\t<000102030405060708090a0b0c0d0e0f>\n"
        "0x180002000\t<           no uuid              >\n"
        "\nGlobal binary images armv7s:\n"
        "\nGlobal binary images i386:\n"
        "Error: empty file for vesk shared cache at " +
        folder + "vesk_shared_cache_i386\n";
    EXPECT_EQ(stallwatch::sharedCacheImagesDescription(slides), expected);
    EXPECT_EQ(stallwatch::globalBinaryImagesDescription(slides), expected);
    // No slides are passed, yet libA's slid address is still expected: the text of the call before
    // is returned again.
    EXPECT_EQ(stallwatch::globalBinaryImagesDescription({}), expected);
}

TEST_F(StackShotReportTest, MalformedSharedCachesAreRefused) {
    // Returns the walk's result with the number of segments reported up to then, so a refusal
    // halfway through can be told from one at the start.
    auto walk = [](const SharedCacheBuilder& cache) {
        int segments = 0;
        int result = stallwatch::sharedCacheIterate(
            cache.bytes().data(), cache.bytes().size(),
            [&](const stallwatch::SharedCacheImage&, const stallwatch::SharedCacheSegment&) {
                ++segments;
            });
        return std::pair(result, segments);
    };
    EXPECT_EQ(walk(arm64Cache()), std::pair(0, 3));  // the alias rewrote libA's header
    EXPECT_EQ(walk(SharedCacheBuilder("vesk_v1   arm64", true, 28'671)), std::pair(-1, 0));
    EXPECT_EQ(walk(SharedCacheBuilder("vesk_v1   mips", true)), std::pair(-1, 0));
    EXPECT_EQ(walk(arm64Cache().put32(20, 0xFFFFFFFF)), std::pair(-1, 0));       // mapping count
    // The mapping claims 0x9000 bytes in a file of 0x8000.
    EXPECT_EQ(walk(arm64Cache().put64(0x108, 0x9000)), std::pair(-1, 0));        // mapping too long
    // With 32 bytes an entry this table would take 0x200000000 bytes, which is 0 in 32-bit
    // arithmetic, so the bound has to be checked without wrapping.
    EXPECT_EQ(walk(arm64Cache().put32(28, 0x10000000)), std::pair(-1, 0));       // image count
    // The offset is exactly the file's size, the first one that is out of range.
    EXPECT_EQ(walk(arm64Cache().put32(0x200 + 24, 0x8000)), std::pair(-1, 0));   // path offset
    // The address lies below kBase, so no mapping covers it.
    EXPECT_EQ(walk(arm64Cache().put64(0x200, 0x1000)), std::pair(-1, 0));        // unmapped image
    EXPECT_EQ(walk(arm64Cache().put32(0x1000 + 20, 0x8000)), std::pair(-1, 0));  // commands size
    // libB's segment command claims 0x7000 bytes from 0x2020, which ends at 0x9020, past the file.
    // libA's segment has been reported by then, so a caller may have received segments although
    // the result is -1.
    EXPECT_EQ(walk(arm64Cache().put32(0x2000 + 32 + 4, 0x7000)), std::pair(-1, 1));
}

TEST_F(StackShotReportTest, ThirtyTwoBitCachesUseTheirOwnHeaders) {
    SharedCacheBuilder cache("vesk_v1   armv7", false);
    // The table address finds the header through the mapping at kBase; the segment addresses come
    // from the image's own commands and need not lie in that mapping.
    cache.image({0x1000,
                 0x3000,
                 "/usr/lib/libC.so",
                 uuidFrom(0x10),
                 {{"__TEXT", 0x30001000}, {"__LINKEDIT", 0x30009000, 0x100000}}},
                SharedCacheBuilder::kBase + 0x1000);
    std::vector<stallwatch::SharedCacheSegment> seen;
    EXPECT_EQ(stallwatch::sharedCacheIterate(cache.bytes().data(), cache.bytes().size(),
                                             [&](const stallwatch::SharedCacheImage& image,
                                                 const stallwatch::SharedCacheSegment& segment) {
                                                 EXPECT_EQ(image.path, "/usr/lib/libC.so");
                                                 EXPECT_EQ(image.uuid, uuidFrom(0x10));
                                                 seen.push_back(segment);
                                             }),
              0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0x30001000u);
    EXPECT_EQ(seen[0].fileOffset, 0x1000u);  // 0 stands for the image's own offset
    EXPECT_EQ(seen[1].name, "__LINKEDIT");
    // The command asks for 0x100000 bytes; the reported size is cut to what the file holds after
    // offset 0x1000.
    EXPECT_EQ(seen[1].fileSize, 0x8000u - 0x1000u);
}
