// Dunmere's provider in the test's process, over fixture reports in a temporary device root.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extensions/dunmere/GXAStackShotExtension.h"
#include "extensions/dunmere/StackshotWriterLibrary.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/diagext/ExtensionLog.h"
#include "platform/diagext/LogMover.h"
#include "platform/syslog/SystemLog.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace dunmere {
namespace {

using orvo::diagext::AttachmentItem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

constexpr double kNow = 1'700'000'000.0;

Names namesOf(const std::vector<AttachmentItem>& items) {
    Names names;
    for (const AttachmentItem& item : items) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

std::vector<std::string> messagesOf(const std::vector<orvo::SystemLog::Record>& records,
                                    const std::string& facility) {
    std::vector<std::string> messages;
    for (const auto& record : records) {
        if (record.facility == facility) {
            messages.push_back(record.message);
        }
    }
    return messages;
}

class DunmereTest : public ::testing::Test {
protected:
    DunmereTest() {
        reports_ = orvo::DeviceRoot::path(GXAStackShotExtension::kReportFolder);
        EXPECT_THAT(orvo::Files::createDirectory(reports_), IsOk());
        StackshotWriterLibrary::useLibraryForTesting(IDLE_WRITER);
        orvo::diagext::ExtensionLog::setMaximumLevel(7);
    }
    ~DunmereTest() override {
        orvo::diagext::ExtensionLog::setMaximumLevel(5);
        StackshotWriterLibrary::useLibraryForTesting(WORKING_WRITER);
    }

    // A report modified `age` seconds before kNow.
    void report(const std::filesystem::path& folder, const std::string& name, double age) {
        ASSERT_THAT(orvo::Files::createDirectory(folder), IsOk());
        ASSERT_THAT(orvo::Files::writeAtomically(folder / name, name), IsOk());
        const double when = kNow - age;
        const struct timespec times[2] = {
            {static_cast<time_t>(when), 0},
            {static_cast<time_t>(when),
             static_cast<long>((when - static_cast<time_t>(when)) * 1e9)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    }
    void report(const std::string& name, double age) { report(reports_, name, age); }

    DeviceSandbox sandbox_;
    std::filesystem::path reports_;
    GXAStackShotExtension dunmere_;
};

TEST_F(DunmereTest, FlagsAndLogging) {
    EXPECT_FALSE(dunmere_.loggingConsent());
    EXPECT_TRUE(dunmere_.allowUserAttachmentSelection());
    EXPECT_TRUE(dunmere_.canGenerateNewAttachment());
    EXPECT_TRUE(dunmere_.isLoggingEnabled());
    EXPECT_EQ(GXANumberOfStackshotsToTake, 2);
    EXPECT_EQ(GXAStackshotMinutesBack, -1800);
}

TEST_F(DunmereTest, ReportsOfTheLastHalfHourAreReturnedAndOlderOnesDropped) {
    orvo::Clock::useVirtual(orvo::Date(kNow));
    StackshotWriterLibrary::useLibraryForTesting("/nonexistent/crash-reporting.so");
    struct Case {
        std::vector<std::pair<std::string, double>> reports;  // name, age in seconds
        Names expected;
    };
    const std::vector<Case> cases = {
        {{{"stacks+a-hang-1.ips", 1799}}, {"stacks+a-hang-1.ips"}},
        {{{"stacks+a-hang-1.ips", 1801}}, {}},
        {{{"stacks+a-hang-1.ips", 1800}, {"stacks+b-hang-1.ips", 1800.5}}, {"stacks+a-hang-1.ips"}},
        {{{"stacks+old.ips", 4000}, {"stacks+new.log", 10}, {"Stacks+CAPS.PLIST", 0}},
         {"Stacks+CAPS.PLIST", "stacks+new.log"}},
    };
    for (const Case& c : cases) {
        ASSERT_THAT(orvo::Files::remove(reports_), IsOk());
        for (const auto& [name, age] : c.reports) {
            report(name, age);
        }
        EXPECT_EQ(namesOf(dunmere_.attachments({})), c.expected) << c.reports.front().first;
    }
}

TEST_F(DunmereTest, ListsStacksReportsOnlyAndMovesPendingOnesFirst) {
    orvo::Clock::useVirtual(orvo::Date(kNow));
    for (const char* name : {"stacks+a.ips", "crash-2024.ips", "stacks-raw.arhang",
                             "stacks-raw.ips.arhang", "stacks-notes.txt"}) {
        report(name, 5);
    }
    report(orvo::DeviceRoot::path(orvo::diagext::LogMover::kSystemLogFolder), "stacks+moved.ips",
           5);
    ASSERT_EQ(::symlink((reports_ / "stacks+a.ips").c_str(), (reports_ / "stacks+l.ips").c_str()),
              0);
    EXPECT_EQ(namesOf(dunmere_.attachmentList()),
              (Names{"stacks+a.ips", "stacks+moved.ips", "stacks-raw.ips.arhang"}));
    // The request's parameters change nothing.
    EXPECT_EQ(namesOf(dunmere_.attachments(
                  {{"GXAExtensionAttachmentsParamBundleIDKey", orvo::Array{"com.tolvane.Mail"}}})),
              (Names{"stacks+a.ips", "stacks+moved.ips", "stacks-raw.ips.arhang"}));
}

TEST_F(DunmereTest, WithNoRecentReportTheNewestIsReturnedAfterEachStackshot) {
    orvo::Clock::useVirtual(orvo::Date(kNow));
    report("stacks+old-1.ips", 4000);
    report("stacks+old-2.ips", 3000);  // the newest, returned by both stackshots
    report("stacks+old-3.ips", 3500);
    EXPECT_EQ(namesOf(dunmere_.attachments({})), (Names{"stacks+old-2.ips", "stacks+old-2.ips"}));

    report("stacks+same-b.ips", 100);
    report("stacks+same-a.ips", 100);
    std::optional<AttachmentItem> newest = dunmere_.takeStackshot();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path().filename(), "stacks+same-a.ips");  // equal dates: the first listed
}

TEST_F(DunmereTest, TheThreeWriterLibraries) {
    struct Case {
        const char* library;
        std::size_t items;
        std::vector<std::string> logged;  // substrings of the "Gixa" messages, in order
    };
    const std::vector<Case> cases = {
        {"/nonexistent/crash-reporting.so",
         0,
         {"Failed to load the crash-reporting support library", "No stackshot-report writer",
          "Failed to load the crash-reporting support library", "No stackshot-report writer"}},
        {LIBRARY_WITHOUT_WRITER,
         0,
         {"orvo_write_stackshot_report is missing", "No stackshot-report writer",
          "No stackshot-report writer"}},
        {WORKING_WRITER, 2, {"stackshot to return: ", "stackshot to return: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        StackshotWriterLibrary::useLibraryForTesting(c.library);
        orvo::SystemLog::startCapturingForTesting();
        std::vector<AttachmentItem> items = dunmere_.attachments({});
        std::vector<std::string> logged =
            messagesOf(orvo::SystemLog::stopCapturingForTesting(), "Gixa");
        ASSERT_EQ(items.size(), c.items);
        ASSERT_EQ(logged.size(), c.logged.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_THAT(logged[i], HasSubstr(c.logged[i]));
        }
    }
}

TEST_F(DunmereTest, TheWorkingWriterWritesAReportOfTheCallingProcess) {
    StackshotWriterLibrary::useLibraryForTesting(WORKING_WRITER);
    orvo::SystemLog::startCapturingForTesting();
    std::vector<AttachmentItem> items = dunmere_.attachments({});
    std::vector<orvo::SystemLog::Record> records = orvo::SystemLog::stopCapturingForTesting();
    EXPECT_THAT(messagesOf(records, program_invocation_short_name),
                ElementsAre("TAKING THE STACKSHOTS"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].path(), items[1].path());  // the second report is the newer one
    for (const AttachmentItem& item : items) {
        EXPECT_EQ(item.path().parent_path(), reports_);
        EXPECT_THAT(item.path().filename().string(), ::testing::MatchesRegex("stacks\\+.*\\.ips"));
        EXPECT_FALSE(item.deleteOnAttach());
        orvo::Result<orvo::Data> bytes = orvo::Files::read(item.path());
        ASSERT_TRUE(bytes);
        std::string text(bytes->begin(), bytes->end());
        EXPECT_THAT(text, ::testing::StartsWith(
                              "Reason: Vantry Compose taking stackshot\nCode: 0xfeed3333\n"));
        EXPECT_THAT(text, HasSubstr(std::to_string(::getpid())));
    }
}

}  // namespace
}  // namespace dunmere
