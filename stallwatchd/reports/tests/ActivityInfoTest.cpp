/*
 * Checks the text sections that OSActivityInfo builds from a process's breadcrumbs, activities and
 * trace messages. A fixture process stands in for the tracing service, a fixed "now" makes the
 * printed ages exact, and a thread-state fixture links the thread port to the identifier under
 * which activities are filed. Tests install a tracing fixture, call make() and compare the
 * sections; one adds messages directly. Some results depend on call order, because an info object
 * remembers which sections and external images it has already produced.
 */
#include "platform/kernel/ActivityTracing.h"
#include "platform/kernel/ThreadStates.h"
#include "stallwatchd/reports/OSActivityInfo.h"
#include "stallwatchd/reports/tests/ReportFixture.h"

using orvo::ActivityTracing;
using stallwatch::OSActivityInfo;

namespace {

constexpr std::uint64_t kSecond = 24'000'000;  // absolute-time ticks
// At 1000 seconds, the fixture can place events in the past without going below zero.
constexpr std::uint64_t kNow = 1000 * kSecond;
constexpr std::uint32_t kTask = 900;
constexpr std::uint32_t kThread = 0x1303;

// Fills the identifier with consecutive bytes: 0x10 gives 0x10 to 0x1f. Different starts therefore
// give different identifiers.
std::array<std::uint8_t, 16> uuidOf(std::uint8_t first) {
    std::array<std::uint8_t, 16> uuid;
    for (int i = 0; i < 16; ++i) {
        uuid[i] = static_cast<std::uint8_t>(first + i);
    }
    return uuid;
}

// Carries the same identifier as the fixture's first activity message, so that message resolves to
// 0x100000000 + 0x10 = 0x100000010.
stallwatch::BinaryImage knownImage() {
    stallwatch::BinaryImage image;
    image.path = "/usr/lib/libKnown.so";
    image.uuid = uuidOf(0x10);
    image.startAddress = 0x100000000;
    image.size = 0x1000;
    return image;
}

class ActivityInfoTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        OSActivityInfo::setNowForTesting(kNow);
        // The port pair leads to thread identifier 77, the key used by the running activity and
        // its messages below. Without this link no activity can be found for the crashed thread.
        orvo::ThreadStates::useFixtureForTesting({{{kTask, kThread}, {{}, 77}}});
    }
    void TearDown() override {
        ActivityTracing::useRealForTesting();
        orvo::ThreadStates::useRealForTesting();
        OSActivityInfo::setNowForTesting(std::nullopt);
        ReportTest::TearDown();
    }
    static ActivityTracing::Process crashedProcess() {
        ActivityTracing::Process process;
        process.pid = 42;
        // Listed oldest first, while the expected trail prints the newest first. The "open" entry
        // carries activity 0xab, which ties it to the crashed activity.
        process.breadcrumbs = {{kNow - 20 * kSecond, "open", 0xab},
                               {kNow - 10 * kSecond, "tap", 1}};
        // Activity 1 is a decoy that no thread runs. The other began 5 * 24,000,000 / 2 =
        // 60,000,000 ticks ago, printed as 2.500000 sec; the tab in its name must come out as a
        // space.
        process.activities = {{1, kNow, "other", ""},
                              {0xab, kNow - 5 * kSecond / 2, "Save\tdoc", "disk full"}};
        process.runningActivityByThread = {{77, 0xab}};
        // Messages are filed under activity and thread together. The second has an identifier that
        // no known image shares, and parentheses in its path that must be printed as brackets.
        process.activityMessages[{0xab, 77}] = {
            {kNow - kSecond, uuidOf(0x10), "/usr/lib/libKnown.so", 0x10, "wrote\nfile"},
            {kNow - kSecond / 2, uuidOf(0x40), "/Apps/Thing (beta)", 0x20, "hello"}};
        // Belongs to no activity, so it may appear only when the thread has no running activity.
        process.traceBuffer = {{kNow - kSecond, std::nullopt, "", 0, "buffered"}};
        return process;
    }
};

}  // namespace

TEST_F(ActivityInfoTest, GoldenSectionsOfACrashedActivity) {
    ActivityTracing::useFixtureForTesting({true, 0, {crashedProcess()}, {}});
    auto info = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasBreadcrumbs());
    EXPECT_TRUE(info->hasCrashedThreadActivity());
    EXPECT_FALSE(info->hasGlobalTraceBuffer());
    // This call has to come before the activity section: the "Activity Breadcrumb" line expected
    // there appears only once the trail has been printed.
    EXPECT_EQ(info->breadcrumbDescription(),
              "10     tap\n"
              "20     open (Activity ID: 0x00000000000000ab)\n");
    EXPECT_EQ(info->crashedThreadActivityDescriptionWithBinaryImages({knownImage()}),
              "Activity ID:             0x00000000000000ab\n"
              "Activity Name:           Save doc\n"
              "Activity Breadcrumb:     open\n"
              "Activity Running Time:   2.500000 sec\n"
              "Activity Failure Reason: disk full\n"
              "\n"
              "Trace Messages (reverse chronological seconds):\n"
              "0.500000     Thing [beta]              \t0xffff000000000020 hello\n"
              "1.000000     libKnown.so               \t0x0000000100000010 wrote file\n"
              "\n");
    ASSERT_EQ(info->externalBinaryImages().size(), 1u);
    const stallwatch::BinaryImage& external = info->externalBinaryImages()[0];
    EXPECT_EQ(external.identifier, "Thing [beta]");
    EXPECT_EQ(external.architecture, "arm");
    // The unknown image gets this made-up base, so its message at offset 0x20 prints as
    // 0xffff000000000020. The size equals the distance to the next made-up base.
    EXPECT_EQ(external.startAddress, 0xFFFF000000000000u);
    EXPECT_EQ(external.size, 0x100000000u);
}

TEST_F(ActivityInfoTest, BreadcrumbOfTheActivityShowsOnlyAfterTheTrail) {
    ActivityTracing::useFixtureForTesting({true, 0, {crashedProcess()}, {}});
    auto info = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(info);
    // The trail is deliberately not printed first, so the section must leave the breadcrumb line
    // out.
    EXPECT_EQ(info->crashedThreadActivityDescriptionWithBinaryImages({}).find("Breadcrumb"),
              std::string::npos);
}

TEST_F(ActivityInfoTest, WithoutARunningActivityTheWholeBufferIsTheGlobalTraceBuffer) {
    ActivityTracing::Process process = crashedProcess();
    // The activities and their messages stay in the fixture; only the link from thread 77 is gone,
    // which is enough to switch to the trace buffer.
    process.runningActivityByThread.clear();
    ActivityTracing::useFixtureForTesting({true, 0, {process}, {}});
    auto info = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->hasCrashedThreadActivity());
    EXPECT_TRUE(info->hasGlobalTraceBuffer());
    // The buffered message has no image identifier, so its name column stays blank and its address
    // is 0.
    EXPECT_EQ(info->globalTraceBufferDescriptionWithBinaryImages({}),
              "Global Trace Buffer (reverse chronological seconds):\n"
              "1.000000                               \t0x0000000000000000 buffered\n"
              "\n");
}

TEST_F(ActivityInfoTest, UnknownImagesGetExternalAddressesOnePerUuid) {
    OSActivityInfo info;
    // Added oldest first, with two messages sharing one identifier. "Two" is printed first and
    // gets base 0xffff000000000000; "One" gets the next, 0xffff000100000000, for both of its
    // offsets, 2 and 1.
    info.addActivityTraceMessageWithTimeStamp(kNow - 3, uuidOf(0x40), "/a/One", 1, "a");
    info.addActivityTraceMessageWithTimeStamp(kNow - 2, uuidOf(0x40), "/a/One", 2, "b");
    info.addActivityTraceMessageWithTimeStamp(kNow - 1, uuidOf(0x80), "/a/Two", 3, "c");
    std::string text = info.globalTraceBufferDescriptionWithBinaryImages({});
    // Addresses are handed out in the printed order, the latest message first.
    EXPECT_NE(text.find("0xffff000000000003 c\n"), std::string::npos);
    EXPECT_NE(text.find("0xffff000100000002 b\n"), std::string::npos);
    EXPECT_NE(text.find("0xffff000100000001 a\n"), std::string::npos);
    ASSERT_EQ(info.externalBinaryImages().size(), 2u);
    EXPECT_EQ(info.externalBinaryImages()[0].identifier, "Two");
    EXPECT_EQ(info.externalBinaryImages()[1].identifier, "One");
    // Printing again must reuse the addresses already handed out, not add images or move the
    // bases.
    EXPECT_EQ(info.globalTraceBufferDescriptionWithBinaryImages({}), text);
}

TEST_F(ActivityInfoTest, RefusedErrorAndLateAnswers) {
    EXPECT_EQ(OSActivityInfo::make(42, kThread, kTask), nullptr);  // no service

    // Error 5 arrives together with a full process. The object is still made, but the process data
    // must be ignored.
    ActivityTracing::useFixtureForTesting({true, 5, {crashedProcess()}, {}});
    auto failed = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->hasBreadcrumbs());

    // The guard drops to 10 ms while the answer is held for 3000 ms, so make() returns before it.
    stallwatch::TolvaneErrorReport::setGuardTimeoutForTesting(10);
    ActivityTracing::useFixtureForTesting(
        {true, 0, {crashedProcess()}, std::chrono::milliseconds(3000)});
    auto late = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(late);
    ActivityTracing::releaseForTesting();
    // Waiting here ensures the late answer has been delivered before the checks; otherwise they
    // could pass merely because it was still on its way.
    ActivityTracing::waitForDeliveriesForTesting();
    EXPECT_FALSE(late->hasBreadcrumbs());
    EXPECT_FALSE(late->hasCrashedThreadActivity());
}

TEST_F(ActivityInfoTest, ThreadWithoutIdentifierGivesNoTraceMessages) {
    // Drops the identifier set in SetUp(). Breadcrumbs belong to the process and survive, while
    // both message sections need the thread's identifier and stay empty, the global buffer
    // included.
    orvo::ThreadStates::useRealForTesting();
    ActivityTracing::useFixtureForTesting({true, 0, {crashedProcess()}, {}});
    auto info = OSActivityInfo::make(42, kThread, kTask);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasBreadcrumbs());
    EXPECT_FALSE(info->hasGlobalTraceBuffer());
    EXPECT_FALSE(info->hasCrashedThreadActivity());
}

TEST_F(ActivityInfoTest, CollapseWhitespaceKeepsEveryCharacter) {
    EXPECT_EQ(stallwatch::collapseWhitespace("a\tb\nc"), "a b c");
    // Runs are not merged: two whitespace characters give two spaces. A null pointer gives no
    // value rather than an empty string.
    EXPECT_EQ(stallwatch::collapseWhitespace("\t\n"), "  ");
    EXPECT_EQ(stallwatch::collapseWhitespace(nullptr), std::nullopt);
}
