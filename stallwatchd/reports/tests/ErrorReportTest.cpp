/*
 * Checks what reports of different types share: the time-limited execution of blocks, the system
 * log excerpt, the device key, the incident identifier and the device and version lines. Answers
 * come from fixtures for the log store, device properties and system facts, set before the call
 * under test. A time-out of the log is remembered in static state and silences later log calls,
 * and the tests with a hanging block keep their data in shared pointers because the block can
 * outlive the call that started it.
 */
#include <atomic>
#include <cctype>

#include "stallwatchd/reports/tests/Latch.h"
#include "stallwatchd/reports/tests/ReportFixture.h"

using stallwatch::TolvaneErrorReport;

namespace {

class ErrorReportTest : public ReportTest {};

orvo::LogStore::Message message(double time, std::string sender, pid_t pid, std::string text) {
    return {time, std::move(sender), pid, "Notice", std::move(text)};
}

}  // namespace

TEST_F(ErrorReportTest, GuardedBlockThatFinishesInTimeReportsNoTimeOut) {
    // Atomic because the block may run on a thread other than the one that reads the result. The
    // call returns true for a time-out, so false means it finished.
    std::atomic<bool> ran{false};
    EXPECT_FALSE(TolvaneErrorReport::executeWithTimeout(2000, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(ErrorReportTest, GuardedBlockThatKeepsRunningReportsTimeOutAndFinishesIntoSharedState) {
    auto gate = Gate::make();
    auto written = std::make_shared<std::string>();
    {
        // The scope drops the test's own pointer before the block goes on. The block reads 7
        // afterwards through its by-value copy; a capture by reference would dangle here.
        auto local = std::make_shared<int>(7);
        EXPECT_TRUE(TolvaneErrorReport::executeWithTimeout(10, [gate, written, local] {
            gate->wait();
            *written = "finished with " + std::to_string(*local);
            gate->markDone();
        }));
    }
    // Opened after the time-out has been reported, so the block cannot finish early on a fast
    // machine. Waiting for the done mark before reading the string keeps the read from racing with
    // the write.
    gate->open();
    ASSERT_TRUE(gate->waitDone());
    EXPECT_EQ(*written, "finished with 7");
}

TEST_F(ErrorReportTest, SystemLogExcerptIsEmptyOnAnOrdinaryDevice) {
    // The message matches pid 5, so the empty result comes from the device not being internal and
    // not from the filter.
    orvo::LogStore::useFixtureForTesting({true, {message(1, "app", 5, "hello")}, {}});
    TolvaneErrorReport report(stallwatch::kCrashProblemType);
    EXPECT_EQ(report.getSyslogForPid(5, "Filtered syslog:\n"), "");
}

TEST_F(ErrorReportTest, SystemLogExcerptFiltersBySenderAndSaysWhenNothingMatches) {
    setInternal(true);
    orvo::LogStore::useFixtureForTesting(
        {true,
         {message(1'700'000'000.25, "app", 5, "first"), message(1'700'000'001, "other", 6, "x"),
          message(1'700'000'002.5, "app", 5, "second")},
         {}});
    TolvaneErrorReport report(stallwatch::kCrashProblemType);
    EXPECT_EQ(report.getSyslogForPid(5, "Filtered syslog:\n"),
              "Filtered syslog:\n"
              "2023-11-14 22:13:20.250 app[5]: <Notice> first\n"
              "2023-11-14 22:13:22.500 app[5]: <Notice> second\n"
              "\n");
    // Pid 0 turns the filter off, so the message of pid 6 appears too. The expected size adds the
    // prefix, three timestamps of equal length, the three lines and 1 for the closing blank line.
    EXPECT_EQ(report.getSyslogForPid(0, "P\n").size(),
              std::string("P\n").size() + 3 * std::string("2023-11-14 22:13:20.250 ").size() +
                  std::string("app[5]: <Notice> first\nother[6]: <Notice> x\n").size() +
                  std::string("app[5]: <Notice> second\n").size() + 1);
    // No message has pid 9. The prefix is still printed, followed by a sentence, so an empty match
    // differs from an excerpt that was not made.
    EXPECT_EQ(report.getSyslogForPid(9, "Filtered syslog:\n"), "Filtered syslog:\nNone found\n\n");
}

TEST_F(ErrorReportTest, SystemLogInFilesGivesOnlyTheNewest256Messages) {
    setInternal(true);
    orvo::LogStore::Fixture store;
    // Of messages 0 to 299 the newest 256 remain, so m44 is the first one kept (300 - 256 = 44)
    // and m43 the last one dropped. The 257th line end belongs to the closing blank line.
    for (int i = 0; i < 300; ++i) {
        store.messages.push_back(message(1'700'000'000 + i, "app", 5, "m" + std::to_string(i)));
    }
    orvo::LogStore::useFixtureForTesting(store);
    std::string text = TolvaneErrorReport(stallwatch::kCrashProblemType).getSyslogForPid(5, "");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 257);
    EXPECT_EQ(text.find("> m43\n"), std::string::npos);
    EXPECT_NE(text.find("> m44\n"), std::string::npos);
}

TEST_F(ErrorReportTest, SystemLogThatHangsStopsEveryLaterLogAndExcerpt) {
    setInternal(true);
    // The query takes 3000 ms against a guard of 10 ms, a gap wide enough for the time-out to win
    // on a slow machine as well.
    orvo::LogStore::useFixtureForTesting({true, {}, std::chrono::milliseconds(3000)});
    TolvaneErrorReport::setGuardTimeoutForTesting(10);
    TolvaneErrorReport report(stallwatch::kCrashProblemType);
    EXPECT_EQ(report.getSyslogForPid(5, "Filtered syslog:\n"), "\nTimeout reading syslog\n\n");
    EXPECT_TRUE(TolvaneErrorReport::systemLogTimedOut());
    // After the first time-out the log is not asked again: the result shrinks to one line end,
    // without prefix or message, and logSafely() drops its block unrun.
    EXPECT_EQ(report.getSyslogForPid(5, "Filtered syslog:\n"), "\n");
    std::atomic<bool> logged{false};
    TolvaneErrorReport::logSafely([&] { logged = true; });
    EXPECT_FALSE(logged);
    // Lets the query that is still blocked end now, so it does not linger into later tests.
    orvo::LogStore::releaseBlockedQueriesForTesting();
}

TEST_F(ErrorReportTest, LogCallThatHangsSetsTheFlagOnce) {
    TolvaneErrorReport::setGuardTimeoutForTesting(10);
    auto gate = Gate::make();
    // The gate is captured by value because the block is still waiting when logSafely() gives up
    // on it. It opens after the flag has been checked, which guarantees the time-out.
    TolvaneErrorReport::logSafely([gate] { gate->wait(); });
    EXPECT_TRUE(TolvaneErrorReport::systemLogTimedOut());
    gate->open();
}

TEST_F(ErrorReportTest, DeviceKeyMarkersAndKeptAnswer) {
    struct Case {
        orvo::DeviceProperties::Answers::Mode mode;
        std::optional<std::string> answer;
        std::string key;
    };
    using Mode = orvo::DeviceProperties::Answers::Mode;
    // A blank answer and no answer share the marker ending in 02, while a time-out gets the one
    // ending in 01, so the two kinds of failure can be told apart in a report.
    const Case cases[] = {
        {Mode::normal, "key-of-the-device", "key-of-the-device"},
        {Mode::normal, "", "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad02"},
        {Mode::empty, std::nullopt, "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad02"},
        {Mode::hang, "late", "baadbaadbaaadbaaaadbaadbaadbaaadbaaaad01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A service that answers gets the query's own time-out, which a loaded machine needs; only
        // the hanging one is cut short, well before its answer comes.
        TolvaneErrorReport::setGuardTimeoutForTesting(
            c.mode == Mode::hang ? std::optional<std::uint32_t>(10) : std::nullopt);
        orvo::DeviceProperties::Answers answers;
        answers.mode = c.mode;
        answers.inverseDeviceIdentifier = c.answer;
        orvo::DeviceProperties::setAnswersForTesting(answers);
        auto report = std::make_unique<TolvaneErrorReport>(stallwatch::kCrashProblemType);
        EXPECT_EQ(report->deviceID(), c.key);
        // Changes the service's answer after the first call. The report must repeat its first
        // result, even when that was a failure marker, so that one report does not carry two keys.
        answers.mode = Mode::normal;
        answers.inverseDeviceIdentifier = "changed";
        orvo::DeviceProperties::setAnswersForTesting(answers);
        EXPECT_EQ(report->deviceID(), c.key);
        report.reset();  // a late answer must not land in the dropped report
    }
    // The query of the hanging row is still under way; waiting here lets its late answer arrive
    // while this test can still show the harm.
    std::this_thread::sleep_for(orvo::DeviceProperties::kHangTimeout);
}

TEST_F(ErrorReportTest, IncidentIdentifierIsKeptPerReport) {
    TolvaneErrorReport first(stallwatch::kStackshotProblemType);
    TolvaneErrorReport second(stallwatch::kStackshotProblemType);
    std::string id = first.incidentID();
    // Stops the test on a wrong length, since the loop relies on the 8-4-4-4-12 layout with
    // hyphens at 8, 13, 18 and 23 and upper-case hex digits elsewhere.
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_TRUE(hyphen ? id[i] == '-' : std::isxdigit(id[i]) && !std::islower(id[i])) << id;
    }
    EXPECT_EQ(first.incidentID(), id);
    EXPECT_NE(second.incidentID(), id);
    EXPECT_EQ(first.logType(), "stackshot");
    EXPECT_EQ(first.description(), "");
    EXPECT_EQ(first.uid(), 0u);
}

TEST_F(ErrorReportTest, UdidLineNeedsTheCarrierSettingsBundle) {
    EXPECT_EQ(TolvaneErrorReport::systemIDWithDescription(true), "");
    EXPECT_EQ(TolvaneErrorReport::systemIDWithDescription(false), "");
    // The file is written empty: its presence alone unlocks the line, and the content plays no
    // part.
    writeDeviceFile("/TolvaneInternal/Library/PreferenceBundles/Carrier Settings.bundle", "");
    EXPECT_EQ(TolvaneErrorReport::systemIDWithDescription(true),
              "UDID:                udid-of-the-device\n");
    EXPECT_EQ(TolvaneErrorReport::systemIDWithDescription(false), "udid-of-the-device");
    // Default answers hold no identifier. With the bundle present the line stays and says so,
    // instead of vanishing as it does without the bundle.
    orvo::DeviceProperties::setAnswersForTesting({});
    EXPECT_EQ(TolvaneErrorReport::systemIDWithDescription(true),
              "UDID:                UDID was null\n");
}

TEST_F(ErrorReportTest, VersionLinePrefersTheServerRecordAndMarksMissingEntries) {
    EXPECT_EQ(TolvaneErrorReport::systemVersionDescription(), "??? ??? (?\?\?)");
    writeVersion("/System/version.plist",
                 {{"productName", orvo::Value("Lindqvar OS")}, {"productVersion", "9.1"}});
    EXPECT_EQ(TolvaneErrorReport::systemVersionDescription(), "Lindqvar OS 9.1 (?\?\?)");
    // The first file is still in place, so this shows that the server record wins when both exist.
    writeVersion(
        "/System/ServerVersion.plist",
        {{"productName", orvo::Value("Server")}, {"productVersion", "2.0"}, {"build", "4B12"}});
    EXPECT_EQ(TolvaneErrorReport::systemVersionDescription(), "Server 2.0 (4B12)");
}

TEST_F(ErrorReportTest, MachineAndKernelLinesComeFromTheKernel) {
    TolvaneErrorReport report(stallwatch::kCrashProblemType);
    EXPECT_EQ(report.hardwareModel(), "Quennet7,2");
    EXPECT_TRUE(report.isQuennet());
    EXPECT_EQ(TolvaneErrorReport::kernelVersionDescription(),
              "Orvo 21.4.0 Orvo Kernel 21.4.0: root");
    // Empties the facts after the report was built and queried. The model turns empty at once, so
    // unlike the device key it is read afresh on each call.
    orvo::SystemFacts::setForTesting(orvo::SystemFacts{});
    EXPECT_EQ(report.hardwareModel(), "");
    EXPECT_FALSE(report.isQuennet());
    EXPECT_EQ(TolvaneErrorReport::kernelVersionDescription(), std::nullopt);
    EXPECT_EQ(TolvaneErrorReport::xattr_name(), "LogType");
}
