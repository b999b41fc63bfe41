// Gathers through the app's attachment collector, which finds the built extensions through the
// service and copies what their runners hand back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "extensions/ombrel/Ombrel.h"
#include "model/support/QVKSharedConstants.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/diagext/Extension.h"
#include "platform/diagext/ExtensionManager.h"
#include "platform/dispatch/RunLoop.h"
#include "sync/QVKAttachmentCollector.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr auto kPatience = std::chrono::seconds(30);  // only a guard against a hung test

// A file that cannot be read gives "<missing>" instead of throwing, so a failed comparison shows
// the absence, and a missing file differs from an empty one, which gives "".
std::string textOf(const fs::path& path) {
    orvo::Result<orvo::Data> bytes = orvo::Files::read(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

// A folder that cannot be listed reads as empty, so an expectation of no names also holds when the
// folder does not exist.
Names namesIn(const fs::path& folder) {
    return orvo::Files::list(folder).valueOr(Names{});
}

// Each test gets a new store and a reports folder under the device root. The folder of extensions
// is passed through the process environment, so a test that needs other extensions overrides the
// variable before it gathers.
class GatherTest : public ::testing::Test {
protected:
    GatherTest() {
        ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGNOSTIC_EXTENSIONS_DIR, 1);
        QVKSharedConstants::resetForTesting();
        reports_ = orvo::DeviceRoot::path("/var/mobile/Library/Logs/Pellowtracker");
        EXPECT_THAT(orvo::Files::createDirectory(reports_), IsOk());
    }
    // Removes the variable whichever folder it last held, including the fixtures folder some tests
    // set, so that it does not reach the next test.
    ~GatherTest() override { ::unsetenv("ORVO_DIAGNOSTIC_EXTENSIONS"); }

    // The collector gets exactly one requirement. An empty pattern is not passed on: the
    // requirement then keeps its own default instead of holding an empty expression.
    std::shared_ptr<QVKAttachmentCollector> collectorFor(const std::string& name,
                                                         const std::string& identifier,
                                                         const std::string& pattern = "") {
        auto requirement = store_.insert<QVKFileRequirement>("FileRequirement");
        requirement->setName(name);
        requirement->setOrvoOperationName(identifier);
        if (!pattern.empty()) {
            requirement->setRegularExpressionPattern(pattern);
        }
        return QVKAttachmentCollector::initWithRequirements({requirement});
    }

    // Gathers the first row and runs the main queue until its completion has run.
    std::shared_ptr<QVKAttachment> gather(const std::shared_ptr<QVKAttachmentCollector>& c) {
        std::shared_ptr<QVKAttachment> row = c->attachments().front();
        bool done = false;
        c->gatherFilesForAttachment(row, {}, [&] { done = true; });
        // An expectation, not an assertion, since this function returns a value: after a time-out
        // the row still goes back, and the caller's check of its state fails too.
        EXPECT_TRUE(orvo::runMainUntil([&] { return done; }, kPatience));
        return row;
    }

    // The text repeats the name, so a copy's content shows which report it came from. The
    // assertion leaves only this helper, not the calling test.
    void report(const std::string& name) {
        ASSERT_THAT(orvo::Files::writeAtomically(reports_ / name, "report " + name), IsOk());
    }

    // A row without a file URL gives an empty path.
    static fs::path pathOf(const std::shared_ptr<QVKAttachment>& row) {
        return row->fileURL() ? fs::path(row->fileURL()->path()) : fs::path();
    }

    FeedbackStore store_;
    fs::path reports_;
};

TEST_F(GatherTest, ADunmereGatherOfOneReportIsCopiedAsAFile) {
    // Only this report is expected. If "crash.ips" were gathered as well, there would be two
    // files, and the row would point to a folder instead of to this copy.
    report("stacks+Velmar-hang-2024-01-02-030405-0.ips");
    report("crash.ips");
    auto collector = collectorFor("Hang reports", "Dunmere");
    auto row = gather(collector);
    ASSERT_EQ(row->gatherState(), QVKAttachment::kGathered);
    const fs::path copy = pathOf(row);
    EXPECT_EQ(copy.parent_path(), fs::path(collector->submissionDir()->path()));
    EXPECT_EQ(copy.filename(), "stacks+Velmar-hang-2024-01-02-030405-0.ips");
    EXPECT_EQ(textOf(copy), "report stacks+Velmar-hang-2024-01-02-030405-0.ips");
    EXPECT_TRUE(orvo::Files::exists(reports_ / copy.filename()));  // the reports stay
}

TEST_F(GatherTest, ADunmereGatherOfSeveralReportsIsADatedFolderOfThoseThatMatch) {
    report("stacks+Velmar-hang-1.ips");
    report("stacks+Velmar-launch-hang-2.ips");
    report("stacks+Mail-hang-3.log");
    // The pattern drops "stacks+Mail-hang-3.log", which leaves two reports: enough for a folder
    // instead of a single file.
    auto collector = collectorFor("Hang reports", "Dunmere", "\\.ips$");
    auto row = gather(collector);
    ASSERT_EQ(row->gatherState(), QVKAttachment::kGathered);
    const fs::path folder = pathOf(row);
    // Only the fixed start of the name is compared, because the rest depends on the time of the
    // gather.
    EXPECT_TRUE(folder.filename().string().starts_with("Hang reports-")) << folder;
    EXPECT_EQ(row->displayName(), folder.filename().string());
    // The comparison depends on order: the names are expected ascending, "hang" before "launch".
    EXPECT_EQ(namesIn(folder),
              (Names{"stacks+Velmar-hang-1.ips", "stacks+Velmar-launch-hang-2.ips"}));
}

TEST_F(GatherTest, AnOmbrelGatherCopiesTheTabLogWhichIsThenDeleted) {
    const fs::path container =
        orvo::DeviceRoot::path("/var/mobile/Containers/Data/Application/com.tolvane.mobilebrisel");
    ASSERT_THAT(orvo::Files::createDirectory(container / "Library/Brisel"), IsOk());
    orvo::Result<orvo::Data> state = orvo::PropertyList::write(
        orvo::Value(orvo::Dictionary{
            {"BriselStateDocuments",
             orvo::Value(orvo::Array{orvo::Value(orvo::Dictionary{
                 {"BriselStateDocumentURL", orvo::Value("https://a.example/")}})})}}),
        orvo::PropertyList::Format::Binary);
    // Must hold before the result is dereferenced below.
    ASSERT_TRUE(state);
    ASSERT_THAT(
        orvo::Files::writeAtomically(container / "Library/Brisel/SuspendState.plist", *state),
        IsOk());
    const std::string crashLog = "com.tolvane." + Ombrel::webEngineName() + ".WebContent-" +
                                 orvo::diagext::Provider::hostName() + ".ips";
    report(crashLog);

    auto collector = collectorFor("Browser", "com.tolvane.mobilebrisel.Ombrel", ".*");
    auto row = gather(collector);
    ASSERT_EQ(row->gatherState(), QVKAttachment::kGathered);
    Names copied = namesIn(pathOf(row));
    // Stops the test here on any other count, as both elements are indexed below.
    ASSERT_EQ(copied.size(), 2u);
    // The tab log is expected first because the capital "B" sorts before the "c" of the crash
    // log's name.
    EXPECT_TRUE(copied[0].starts_with("Brisel URLs for All Tabs_")) << copied[0];
    EXPECT_EQ(textOf(pathOf(row) / copied[0]), "https://a.example/");
    EXPECT_EQ(copied[1], crashLog);
    // The service removes the tab log once the collector's handler has copied it.
    orvo::diagext::ExtensionManager::shared().serviceQueue()->sync([] {});
    // The tab log was a temporary file of the gather and must be gone, whereas the crash log, a
    // report that existed before, must remain.
    EXPECT_EQ(namesIn(container / "tmp"), Names{});
    EXPECT_TRUE(orvo::Files::exists(reports_ / crashLog));
}

TEST_F(GatherTest, AnUnknownIdentifierFails) {
    auto row = gather(collectorFor("Missing", "com.tolvane.nothing"));
    EXPECT_EQ(row->gatherState(), QVKAttachment::kFailed);
    EXPECT_FALSE(row->fileURL());
}

TEST_F(GatherTest, ACrashingExtensionFails) {
    ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
    // The variable already names the fixtures folder here, so the extension is looked up there and
    // not among the built ones.
    auto row = gather(collectorFor("Crashing", "orvo.fixture.crashing"));
    EXPECT_EQ(row->gatherState(), QVKAttachment::kFailed);
    EXPECT_FALSE(row->fileURL());
}

TEST_F(GatherTest, AHungExtensionTimesOutAndFails) {
    ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
    // Comes before the gather, so that the time-out runs on virtual time and passes only when the
    // test advances the clock.
    orvo::Clock::useVirtual();
    auto collector = collectorFor("Silent", "orvo.fixture.silent");
    std::shared_ptr<QVKAttachment> row = collector->attachments().front();
    bool done = false;
    // Started by hand because gather() would wait for the completion without advancing the clock.
    collector->gatherFilesForAttachment(row, {}, [&] { done = true; });
    // With the clock standing still the time-out cannot pass, so the row must still be gathering
    // after this wait.
    EXPECT_FALSE(orvo::runMainUntil([&] { return done; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(row->gatherState(), QVKAttachment::kGathering);
    // The time-out is armed once the runner runs; each step passes a whole time-out.
    EXPECT_TRUE(orvo::runMainUntil(
        [&] {
            // Advancing once could come before the time-out is armed and be lost, so the clock
            // moves at every check until the completion has run.
            orvo::Clock::advance(orvo::diagext::Extension::answerTimeout());
            return done;
        },
        kPatience));
    EXPECT_EQ(row->gatherState(), QVKAttachment::kFailed);
}

}  // namespace
