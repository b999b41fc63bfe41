/*
 * Checks how KTraceUtil turns a kernel trace buffer into base64 text and that text into a readable
 * listing. A test fills a KernelTraceControl::Fixture with buffer info, a thread map and events,
 * installs it, and then runs captureBase64Trace. The capture leaves its image in the util as
 * base64, which the tests decode again or pass on to symbolicatedStringFromCodesFile. The fixture
 * must be installed before the capture, because the listing works from the stored text. Other
 * tests set that text directly to reach damaged or undersized images.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/syslog/SystemLog.h"
#include "stallwatchd/reports/DebugFiles.h"
#include "stallwatchd/reports/KTraceBase64.h"
#include "stallwatchd/reports/KTraceUtil.h"
#include "stallwatchd/reports/tests/ReportFixture.h"

using orvo::KernelTraceControl;
using stallwatch::KTraceUtil;

namespace {

class KTraceUtilTest : public ReportTest {
protected:
    // The substitute is installed through a static call and so outlives the test's own objects. It
    // has to be removed here, or the next test would start with this one's events.
    void TearDown() override {
        KernelTraceControl::useRealForTesting();
        ReportTest::TearDown();
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned. A second call in the same test overwrites the first file.
    std::string codesFile(const std::string& text) {
        std::string path = root_ + "/trace.codes";
        std::ofstream(path) << text;
        return path;
    }
};

// Packs the CPU number into the top byte of the timestamp and leaves the low 56 bits for ticks.
// For example, cpu 3 at tick 3 becomes 0x0300000000000003.
KernelTraceControl::Event event(std::uint64_t ticks, std::uint32_t debugID, std::uint32_t thread,
                                std::array<std::uint32_t, 4> arguments, std::uint64_t cpu = 0) {
    KernelTraceControl::Event e;
    e.timestamp = (cpu << 56) | ticks;
    std::memcpy(e.arguments, arguments.data(), sizeof e.arguments);
    e.thread = thread;
    e.debugID = debugID;
    return e;
}

KernelTraceControl::ThreadMapEntry mapEntry(std::uint64_t thread, const char* command) {
    KernelTraceControl::ThreadMapEntry entry;
    entry.thread = thread;
    entry.valid = 1;
    // strncpy fills the rest of the 16 bytes with zeros, so a short name leaves no stray bytes in
    // the image. A name of 16 characters or more would get no terminator from this call.
    std::strncpy(entry.command.data(), command, 16);
    return entry;
}

// Takes a literal of exactly four characters plus its terminator and copies it in host byte order.
// On a little-endian machine "/foo" becomes 0x6f6f662f, the value that the listing test expects
// under arg1.
std::uint32_t word(const char (&four)[5]) {
    std::uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

// Base64 never decodes to more bytes than it has characters, so a buffer of the text's length is
// enough. The size argument carries the room in and the number of bytes written out.
std::vector<std::uint8_t> decoded(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t size = bytes.size();
    EXPECT_EQ(stallwatch::ktraceBase64Decode(text.data(), text.size(), bytes.data(), &size), 0);
    bytes.resize(size);
    return bytes;
}

const char kHeading[] =
    "   AbsTime(Us)      Delta            debugid                       arg1             arg2    "
    "         arg3             arg4              thread         cpu#  command\n\n";

}  // namespace

TEST_F(KTraceUtilTest, DivisorComesFromTheFrequencyOrTheTimebase) {
    // The divisor is the number of ticks in a microsecond: 24,000,000 ticks a second divided by
    // 1,000,000 gives 24. Without a frequency the same 24 is expected from the timebase.
    EXPECT_DOUBLE_EQ(KTraceUtil(24'000'000).divisor(), 24.0);
    EXPECT_DOUBLE_EQ(KTraceUtil().divisor(), 24.0);
    EXPECT_DOUBLE_EQ(KTraceUtil(1'000'000).divisor(), 1.0);
}

TEST_F(KTraceUtilTest, Base64DecodeTable) {
    struct Case {
        const char* text;
        std::size_t room;
        int result;
        const char* bytes;
    };
    // Result 7 stands for malformed text: data after padding, a group cut short, or too much
    // padding. Result 6 means too little room, as when the six bytes of QUJDQUJD meet a room of 5.
    // Characters outside the alphabet, such as spaces, line ends and the asterisk, are skipped.
    const Case cases[] = {
        {"QUJD", 8, 0, "ABC"},       {"QUI=", 8, 0, "AB"},     {"QQ==", 8, 0, "A"},
        {"Q U\nJ*D", 8, 0, "ABC"},   {"", 8, 0, ""},           {"QQ=A", 8, 7, nullptr},
        {"QUJ", 8, 7, nullptr},      {"QQ===", 8, 7, nullptr}, {"QUJDQUJD", 5, 6, nullptr},
        {"QUJD====", 8, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t out[16] = {};
        std::size_t size = c.room;
        EXPECT_EQ(stallwatch::ktraceBase64Decode(c.text, std::strlen(c.text), out, &size),
                  c.result);
        // A null here marks a failing case, for which only the result code is checked and not the
        // buffer or the size.
        if (c.bytes) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), c.bytes);
        }
    }
    // The values 253, 254 and 255 encode to "/f7/", which exercises the end of the alphabet. The
    // seventh byte stands alone in its group and so forces two padding characters.
    const std::uint8_t bytes[] = {0, 1, 2, 253, 254, 255, 7};
    EXPECT_EQ(stallwatch::ktraceBase64Encode(bytes, 7), "AAEC/f7/Bw==");
    EXPECT_EQ(decoded("AAEC/f7/Bw=="), std::vector<std::uint8_t>(bytes, bytes + 7));
}

TEST_F(KTraceUtilTest, CaptureBuildsTheRawImageAndRestartsBackgroundTracing) {
    KernelTraceControl::Fixture fixture;
    fixture.info = KernelTraceControl::BufferInfo{4, KernelTraceControl::kBufferInitialised};
    fixture.threadMap = {mapEntry(0x10, "initd"), mapEntry(0x22, "worker")};
    // With two events per read, three events cannot arrive at once, so the capture has to append
    // later reads and add up the counts. The third event carries a CPU number to show that the top
    // byte of the timestamp survives.
    fixture.events = {event(1, 0x31000004, 0x10, {1, 2, 3, 4}),
                      event(2, 0x31000004, 0x10, {5, 6, 7, 8}),
                      event(3, 0x31000004, 0x22, {9, 10, 11, 12}, 3)};
    fixture.eventsPerRead = 2;
    KernelTraceControl::useFixtureForTesting(fixture);
    KTraceUtil util;
    util.captureBase64Trace();
    EXPECT_EQ(util.eventCount(), 3u);
    std::vector<std::uint8_t> image = decoded(util.base64String());
    // The image is a 24-byte header, then 28 bytes per map entry, then zeros up to the page end at
    // 4096, then 32 bytes per event. Here that makes 4096 + 96 = 4192 bytes.
    ASSERT_EQ(image.size(), 4096u + 3 * 32);
    std::uint32_t magic;
    std::uint32_t mapCount;
    std::memcpy(&magic, image.data(), 4);
    std::memcpy(&mapCount, image.data() + 4, 4);
    EXPECT_EQ(magic, 0x55AA0101u);
    EXPECT_EQ(mapCount, 2u);
    // Skips the header, the first map entry, and the 12 bytes of thread and valid fields that
    // precede the second entry's command.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + 24 + 28 + 12), "worker");
    EXPECT_TRUE(std::all_of(image.begin() + 24 + 56, image.begin() + 4096,
                            [](std::uint8_t b) { return b == 0; }));
    std::uint64_t lastTime;
    // The third event starts two 32-byte records after the page boundary, and its timestamp is its
    // first field.
    std::memcpy(&lastTime, image.data() + 4096 + 64, 8);
    EXPECT_EQ(lastTime, (std::uint64_t{3} << 56) | 3);
    auto calls = KernelTraceControl::fixtureCallsForTesting();
    // Tracing is disabled once and background tracing is switched off once and on once. The
    // restart is given the 4 from the buffer info, not the count of three captured events.
    EXPECT_EQ(calls.enable, std::vector<bool>{false});
    EXPECT_EQ(calls.backgroundOff, 1);
    EXPECT_EQ(calls.backgroundOn, std::vector<std::int32_t>{4});
}

TEST_F(KTraceUtilTest, PaddingIsAFullPageWhenTheMapEndsOnOne) {
    // The padding is 4096 minus the remainder of the size divided by 4096. A size of 24 therefore
    // needs 4072, while an exact multiple has remainder 0 and gets a whole extra page. A reader
    // must use the same formula to find the first event.
    EXPECT_EQ(stallwatch::rawPaddingFor(24), 4072u);
    EXPECT_EQ(stallwatch::rawPaddingFor(4096), 4096u);
    EXPECT_EQ(stallwatch::rawPaddingFor(4097), 4095u);
}

TEST_F(KTraceUtilTest, CaptureFailuresLeaveTheirMarkers) {
    KTraceUtil util;
    // The old text is there to show that a capture that gets nothing clears it, so a stale trace
    // cannot pass for a new one.
    util.setBase64String("old");
    util.captureBase64Trace();  // no trace facility at all
    EXPECT_EQ(util.base64String(), "");

    KernelTraceControl::Fixture idle;
    // Without the initialised flag there is nothing to read, so the text stays empty. Background
    // tracing is still started because the daily-use setting is on, and with 25000 rather than the
    // 4 in the buffer info.
    idle.info = KernelTraceControl::BufferInfo{4, 0};
    idle.dailyUseWithHangTracing = true;
    KernelTraceControl::useFixtureForTesting(idle);
    util.captureBase64Trace();
    EXPECT_EQ(util.base64String(), "");
    EXPECT_EQ(KernelTraceControl::fixtureCallsForTesting().backgroundOn,
              std::vector<std::int32_t>{25000});

    KernelTraceControl::Fixture failing;
    failing.info = KernelTraceControl::BufferInfo{4, KernelTraceControl::kBufferInitialised};
    failing.readFailure = EIO;
    KernelTraceControl::useFixtureForTesting(failing);
    // The leftover 9 shows that a failed read also resets the event count. The text then holds a
    // plain message in place of base64.
    util.setEventCount(9);
    util.captureBase64Trace();
    EXPECT_EQ(util.base64String(), "KERN_KDREADTR Failed");
    EXPECT_EQ(util.eventCount(), 0u);
}

TEST_F(KTraceUtilTest, VerboseCaptureLeavesPrivateDebugFilesWithUniqueNames) {
    KernelTraceControl::Fixture fixture;
    fixture.info = KernelTraceControl::BufferInfo{2, KernelTraceControl::kBufferInitialised};
    fixture.threadMap = {mapEntry(0x10, "initd")};
    fixture.events = {event(1, 0x31000004, 0x10, {1, 2, 3, 4})};
    KTraceUtil util;
    util.setVerbose(true);
    for (int i = 0; i < 2; ++i) {
        // The fixture is installed anew for each pass, so both captures have the same map and
        // event to write out.
        KernelTraceControl::useFixtureForTesting(fixture);
        util.captureBase64Trace();
    }
    std::filesystem::path folder = orvo::DeviceRoot::path(stallwatch::kDebugFolder);
    struct stat status {};
    // lstat describes the entry itself rather than the target of a link, so a link standing in for
    // the folder or a file would not pass on its target's mode.
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    int maps = 0;
    int traces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << entry.path();
        std::string name = entry.path().filename();
        maps += name.starts_with("threadmap.raw.");
        traces += name.starts_with("stackshot.ktrace.raw.");
    }
    // Two files of each kind after two captures show that the second capture did not overwrite the
    // first.
    EXPECT_EQ(maps, 2);
    EXPECT_EQ(traces, 2);
}

TEST_F(KTraceUtilTest, VerboseRunsDumpTheEventsTheyReadAndDecode) {
    KernelTraceControl::Fixture fixture;
    fixture.info = KernelTraceControl::BufferInfo{2, KernelTraceControl::kBufferInitialised};
    fixture.threadMap = {mapEntry(0x10, "initd")};
    fixture.events = {event(1, 0x31000004, 0x10, {1, 2, 3, 4}),
                      event(2, 0x31000008, 0x10, {5, 6, 7, 8})};
    KernelTraceControl::useFixtureForTesting(fixture);
    KTraceUtil util;
    util.setVerbose(true);
    orvo::SystemLog::startCapturingForTesting();
    util.captureBase64Trace();
    (void)util.symbolicatedStringFromCodesFile(root_ + "/missing.codes");
    const auto records = orvo::SystemLog::stopCapturingForTesting();
    // The words after the address: the timestamp's two halves, four arguments, thread, debug id.
    const auto logged = [&](const std::string& prefix, const std::string& words) {
        // The address between the prefix and the words differs from run to run, so only the text
        // on either side of it is compared.
        return std::any_of(records.begin(), records.end(), [&](const auto& record) {
            const auto& text = record.message;
            return text.starts_with(prefix) && text.find(": " + words) != std::string::npos &&
                   text.ends_with(words);
        });
    };
    // The capture's own line shows the last event read, whereas decoding logs both events.
    // Timestamp 2 appears as "2 0", low half first, and thread and debug id are in hexadecimal.
    EXPECT_TRUE(logged("new_events=2, total=2 0x", "2 0 5 6 | 7 8 10 31000008 "));
    EXPECT_TRUE(logged("0x", "1 0 1 2 | 3 4 10 31000004 "));
    EXPECT_TRUE(logged("0x", "2 0 5 6 | 7 8 10 31000008 "));
}

TEST_F(KTraceUtilTest, RawFileHoldsTheDecodedImage) {
    KTraceUtil util;
    util.setBase64String("QUJD");
    std::string path = root_ + "/raw";
    util.writeRawToFile(path);
    EXPECT_EQ(orvo::Files::read(path), orvo::Data({'A', 'B', 'C'}));
    util.setBase64String("QQ=A");
    util.writeRawToFile(root_ + "/bad");
    // Text that cannot be decoded must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/bad"));
}

TEST_F(KTraceUtilTest, ListingNamesThreadsPairsStartsAndEndsAndCollectsStrings) {
    KernelTraceControl::Fixture fixture;
    fixture.info = KernelTraceControl::BufferInfo{16, KernelTraceControl::kBufferInitialised};
    fixture.threadMap = {mapEntry(0x10, "initd")};
    // Events are 240 ticks, or 10 microseconds, apart. The second and third together name thread
    // 0x22 "worker", and neither gets a row. The low two bits of a debug id mark start (1) and end
    // (2), so 0x31000005 and 0x31000006 both match code 31000004. The end at 30.0 shows 10.0 since
    // the previous event and 30.0 since its start. The two lookup events share one row, numbered
    // 5, with their path pieces joined.
    fixture.events = {
        event(0, 0x31000005, 0x10, {0xa, 0xb, 0xc, 0xd}),
        event(240, 0x7000004, 0x10, {0x22, 0, 0, 0}, 1),
        event(480, 0x7010004, 0x10, {word("work"), word("er\0\0"), 0, 0}),
        event(720, 0x31000006, 0x10, {1, 2, 3, 4}),
        event(960, 0x3010091, 0x22, {word("/foo"), word("/bar"), word("/baz"), 0}),
        event(1200, 0x3010092, 0x22, {word("/qux"), 0, 0, 0}),
        event(1440, 0x7020000, 0x22, {0, 0, 0, 0}, 2),
    };
    KernelTraceControl::useFixtureForTesting(fixture);
    KTraceUtil util(24'000'000);
    util.captureBase64Trace();
    // Codes are hexadecimal. A line without a number and a line without a name are both passed
    // over and do not stop the ones before them from being used.
    std::string codes = codesFile("31000004 PAIR_EVENT\n3010090 VFS_LOOKUP\nzzz line\n5 \n");
    EXPECT_EQ(util.symbolicatedStringFromCodesFile(codes),
              std::string(kHeading) +
                  "0           0.0        0.0             PAIR_EVENT                    a        "
                  "      b              c              d                   10         0   "
                  "initd\n"
                  "3          30.0       10.0(      30.0) PAIR_EVENT                    1        "
                  "      2              3              4                   10         0   "
                  "initd\n"
                  "5          50.0       10.0(      10.0) VFS_LOOKUP                    6f6f662f "
                  "  /foo/bar/baz/qux                                      22         0   "
                  "worker\n"
                  "6          60.0       10.0             7020000                       0        "
                  "      0              0              0                   22         2   "
                  "worker\n");
    // The count covers the three events that have no row of their own.
    EXPECT_EQ(util.eventCount(), 7u);

    // With no usable code the full debug id is printed, start bit included.
    std::string listing = util.symbolicatedStringFromCodesFile(codesFile("zzz\n\n"));
    EXPECT_NE(listing.find("0.0        0.0             31000005                      a"),
              std::string::npos);
    EXPECT_EQ(listing.find("PAIR_EVENT"), std::string::npos);
}

TEST_F(KTraceUtilTest, ListingRepeatsTheHeadingEvery64Lines) {
    KernelTraceControl::Fixture fixture;
    fixture.info = KernelTraceControl::BufferInfo{70, KernelTraceControl::kBufferInitialised};
    for (std::uint64_t i = 0; i < 70; ++i) {
        // At 24 ticks a microsecond, event i falls at i microseconds. The first page holds events
        // 0 to 63, and the break reports 64.0 because event 64 opens the next page.
        fixture.events.push_back(event(i * 24, 0x31000004, 0x10, {0, 0, 0, 0}));
    }
    KernelTraceControl::useFixtureForTesting(fixture);
    KTraceUtil util(24'000'000);
    util.captureBase64Trace();
    std::string listing = util.symbolicatedStringFromCodesFile(root_ + "/missing.codes");
    EXPECT_TRUE(listing.starts_with(kHeading));
    std::string page =
        std::string("\n\nNumber of microsecs since in last page     64.0\n") + kHeading;
    std::size_t at = listing.find(page);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(listing.substr(at + page.size()).starts_with("64 "));
    // Seventy rows cross the 64-row limit once, so a second break would be wrong.
    EXPECT_EQ(listing.find(page, at + 1), std::string::npos);
}

TEST_F(KTraceUtilTest, DecodedImagesAreCheckedBeforeUse) {
    KTraceUtil util;
    EXPECT_EQ(util.symbolicatedStringFromCodesFile(root_ + "/none"),
              "No events, decoded buffer was only 0 bytes");
    // The first four bytes are the magic 0x55AA0101 in little-endian order and the next four are a
    // map count of 0x7FFFFFFF. That many 28-byte entries cannot fit in a 24-byte image, so the
    // count must be checked before it is used to find the events.
    std::uint8_t header[24] = {0x01, 0x01, 0xAA, 0x55, 0xFF, 0xFF, 0xFF, 0x7F};
    util.setBase64String(stallwatch::ktraceBase64Encode(header, sizeof header));
    EXPECT_EQ(util.symbolicatedStringFromCodesFile(root_ + "/none"),
              "No events, the header names 2147483647 map entries in 24 bytes");
    // Text that does not decode gives an empty listing, unlike an image that decodes but is too
    // short.
    util.setBase64String("QQ=A");
    EXPECT_EQ(util.symbolicatedStringFromCodesFile(root_ + "/none"), "");
}
