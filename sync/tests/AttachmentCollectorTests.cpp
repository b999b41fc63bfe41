/*
 * Tests the collector that turns feedback requirements, pictures, videos and plain files into
 * rows, copies their files into a dated submission folder and packs that folder into an archive.
 * Gathering is asynchronous: a row goes to kGathering at once and reaches its final state only
 * while the main run loop is being run, so tests wait before they look at files. The clock is
 * virtual and stands still, which makes the folder names predictable. Failure counters and the
 * clock are global, and the fixture sets or clears them around each test. AttachmentArchiveTest
 * builds on the same fixture for the packing step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/support/QVKSharedConstants.h"
#include "model/tests/FeedbackStoreFixture.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/syslog/SystemLog.h"
#include "sync/QVKArchive.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/tests/ArchiveReadBack.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using namespace archive_testing;
using ::testing::ElementsAre;
using ::testing::Field;

// A quarter of a second has an exact binary form, so the hundredths in the stamp cannot be rounded
// down to 24.
constexpr double kNow = 1'700'000'000.25;  // 2023-11-14 22:13:20.25 UTC
// The last eight digits are hour, minute, second and hundredths: 22, 13, 20 and 25.
constexpr const char* kStamp = "2023-11-14-22132025";

// An unreadable file gives a marker instead of an access to an empty result, so the comparison
// fails with a readable message.
std::string textOf(const fs::path& path) {
    orvo::Result<orvo::Data> bytes = orvo::Files::read(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

// A missing URL becomes an empty path, which differs from any real location a test expects.
fs::path pathOf(const std::optional<orvo::Url>& url) {
    return url ? fs::path(url->path()) : fs::path();
}

// Records the rows as "type state name" each time the collector asks for a reload.
class RecordingDelegate : public QVKAttachmentCollectorDelegate {
public:
    // The pointer must lead to the collector's own row list, not to a copy, because each reload
    // reads the list as it stands at that moment. The collector therefore has to outlive the calls
    // to this delegate.
    explicit RecordingDelegate(const QVKAttachmentCollector::Rows* rows) : rows_(rows) {}

    void reloadParent() override {
        // Rows are shared objects whose state changes later, so each reload is kept as text.
        // Storing the pointers would make every recorded reload show the final state.
        std::vector<std::string> seen;
        for (const auto& row : *rows_) {
            seen.push_back(std::to_string(row->attachmentType()) + " " +
                           std::to_string(row->gatherState()) + " " +
                           row->displayName().value_or("-"));
        }
        reloads.push_back(seen);
    }

    std::vector<std::vector<std::string>> reloads;

private:
    const QVKAttachmentCollector::Rows* rows_;
};

class AttachmentCollectorTest : public ::testing::Test {
protected:
    // A collector names its folder from the clock as soon as it is made, so the clock is set here,
    // before a test body can make one. The fixture extensions are likewise announced before
    // anything is gathered.
    AttachmentCollectorTest() {
        ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
        QVKSharedConstants::resetForTesting();
        EXPECT_THAT(orvo::UserDefaults::standard()->set("LogLevel", 4), IsOk());
        orvo::Clock::useVirtual(orvo::Date(kNow));
    }
    // Both counters are static and would otherwise still be armed in the next test.
    ~AttachmentCollectorTest() override {
        orvo::Files::failNthWrite(0);
        QVKArchive::failNthWrite(0);
    }

    // An empty string stands for an operation the requirement does not have. The pattern is set
    // only when one is given, so a requirement without a pattern stays different from one with an
    // empty pattern.
    std::shared_ptr<QVKFileRequirement> requirement(const std::string& name,
                                                    const std::string& extension,
                                                    const std::string& desktopOperation = "",
                                                    const std::string& pattern = "") {
        auto made = store_.insert<QVKFileRequirement>("FileRequirement");
        made->setName(name);
        made->setOrvoOperationName(extension);
        made->setOperationName(desktopOperation);
        if (!pattern.empty()) {
            made->setRegularExpressionPattern(pattern);
        }
        return made;
    }

    std::shared_ptr<QVKAttachmentCollector> collectorFor(
        const std::vector<std::shared_ptr<QVKFileRequirement>>& requirements) {
        return QVKAttachmentCollector::initWithRequirements(requirements);
    }

    // Gathers the collector's first row and waits for the completion on the main queue.
    std::shared_ptr<QVKAttachment> gatherFirst(const std::shared_ptr<QVKAttachmentCollector>& c,
                                               orvo::Dictionary answers = {}) {
        // Takes the first row, so the collector must have at least one, and that row must be one
        // that can be gathered.
        std::shared_ptr<QVKAttachment> row = c->attachments().front();
        bool done = false;
        c->gatherFilesForAttachment(row, std::move(answers), [&] {
            // The row must have its final state before the completion runs, so that a caller may
            // read the result inside the callback.
            EXPECT_NE(row->gatherState(), QVKAttachment::kGathering);
            done = true;
        });
        // The state changes before the gather call returns, and the completion must not have run
        // yet, since the main queue has had no chance to run.
        EXPECT_EQ(row->gatherState(), QVKAttachment::kGathering);
        // The limit turns a completion that never comes into a failed test instead of a hang.
        EXPECT_TRUE(orvo::runMainUntil([&] { return done; }, std::chrono::seconds(20)));
        return row;
    }

    // For work without a completion callback, such as added images and videos. It returns for a
    // failed row as well as a gathered one, so callers check the state themselves.
    void waitForRow(const std::shared_ptr<QVKAttachment>& row) {
        EXPECT_TRUE(
            orvo::runMainUntil([&] { return row->gatherState() != QVKAttachment::kGathering; },
                               std::chrono::seconds(20)));
    }

    fs::path velmar() const { return store_.file().parent_path() / "var/mobile/Library/Velmar"; }

    template <typename F>
    static std::string stdoutOf(F&& f) {
        ::testing::internal::CaptureStdout();
        f();
        return ::testing::internal::GetCapturedStdout();
    }

    FeedbackStore store_;
    orvo::testing::TemporaryFolder outside_;
};

// Rows and the submission folder.

TEST_F(AttachmentCollectorTest, RowsComeFromRequirementsInOrderThenTheAddRow) {
    // Four requirements give only three rows, because one without any operation is skipped; the
    // add row brings the count back to four. Alpha has both kinds of operation, and the extension
    // decides its type.
    auto collector = collectorFor({
        requirement("Zeta", "orvo.fixture.one_file"),
        requirement("Nothing to run", "", ""),
        requirement("Desktop only", "", "sysdiagnose"),
        requirement("Alpha", "orvo.fixture.several_files", "desktop too"),
    });
    const auto& rows = collector->attachments();
    ASSERT_EQ(rows.size(), 4u);
    struct Expected {
        std::int64_t type;
        std::int64_t state;
        std::string name;
        bool hasRequirement;
    };
    const std::vector<Expected> expected = {
        {QVKAttachment::kExtensionRequirement, QVKAttachment::kNotGathered, "Zeta", true},
        {QVKAttachment::kDesktopRequirement, QVKAttachment::kNotGathered, "Desktop only", true},
        {QVKAttachment::kExtensionRequirement, QVKAttachment::kNotGathered, "Alpha", true},
        {QVKAttachment::kAddRow, QVKAttachment::kAddRowState, "Add image or video", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->attachmentType(), expected[i].type) << i;
        EXPECT_EQ(rows[i]->gatherState(), expected[i].state) << i;
        EXPECT_EQ(rows[i]->displayName(), expected[i].name) << i;
        EXPECT_EQ(rows[i]->requirement() != nullptr, expected[i].hasRequirement) << i;
        EXPECT_FALSE(rows[i]->fileURL()) << i;
    }
    EXPECT_TRUE(collector->hasUnmetRequirementAttachments());
    // Without requirements there is no add row either, which is why the picture tests can count
    // rows from zero.
    EXPECT_TRUE(QVKAttachmentCollector::init()->attachments().empty());
}

TEST_F(AttachmentCollectorTest, EachCollectorGetsItsOwnDatedFolderEvenInTheSameHundredth) {
    // Both are made at the same virtual instant. The second finds the first one's folder in place
    // and has to take the suffix _01.
    auto first = QVKAttachmentCollector::init();
    auto second = QVKAttachmentCollector::init();
    EXPECT_EQ(pathOf(first->velmarDir()), velmar());
    EXPECT_EQ(pathOf(first->submissionDir()), velmar() / kStamp);
    EXPECT_EQ(pathOf(second->submissionDir()), velmar() / (std::string(kStamp) + "_01"));
    EXPECT_TRUE(orvo::Files::isDirectory(pathOf(first->submissionDir())));
    EXPECT_TRUE(orvo::Files::isDirectory(pathOf(second->submissionDir())));

    // Ten milliseconds are one hundredth of a second, so the stamp moves from 25 to 26. No suffix
    // is added, although folders with the earlier stamp still exist.
    orvo::Clock::advance(std::chrono::milliseconds(10));
    EXPECT_EQ(QVKAttachmentCollector::uniqueDateString(), "2023-11-14-22132026");
}

TEST_F(AttachmentCollectorTest, AFolderThatCannotBeCreatedIsLoggedAndWorkGoesOn) {
    ASSERT_THAT(orvo::Files::createDirectory(velmar().parent_path()), IsOk());
    // A plain file now occupies the path of the parent folder, so no folder can be created below
    // it.
    ASSERT_THAT(orvo::Files::writeAtomically(velmar(), "a file where the folder should be"),
                IsOk());
    std::shared_ptr<QVKAttachmentCollector> collector;
    std::string log = stdoutOf([&] { collector = QVKAttachmentCollector::init(); });
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "Error: Create folder failed " +
                         orvo::Url::fileUrl((velmar() / kStamp).string()).absoluteString()));
    // The collector keeps the intended location even though nothing exists there; it does not fall
    // back to another folder.
    EXPECT_EQ(pathOf(collector->submissionDir()), velmar() / kStamp);
}

// Gathering through the fixture extensions.

TEST_F(AttachmentCollectorTest, OneItemIsCopiedAsAFileWhateverItsName) {
    // The pattern matches nothing on purpose: with a single item it is not applied. The copy takes
    // its name from the item, and the row's display name changes from "Parameters" to that file
    // name.
    auto collector =
        collectorFor({requirement("Parameters", "orvo.fixture.one_file", "", "^never matches$")});
    std::shared_ptr<QVKAttachment> row;
    std::string log = stdoutOf([&] { row = gatherFirst(collector); });
    const fs::path copy = pathOf(collector->submissionDir()) / "parameters.json";
    EXPECT_EQ(row->gatherState(), QVKAttachment::kGathered);
    EXPECT_EQ(pathOf(row->fileURL()), copy);
    EXPECT_EQ(row->displayName(), "parameters.json");
    // The fixture extension writes the parameters it received into its file, so an empty object
    // shows that a gather without answers passes none.
    EXPECT_EQ(orvo::Json::parse(textOf(copy)).valueOr(orvo::Value()),
              orvo::Value(orvo::Dictionary{}));
    EXPECT_THAT(log, ::testing::HasSubstr("To attach: " + row->fileURL()->absoluteString()));
    EXPECT_FALSE(collector->hasUnmetRequirementAttachments());
}

TEST_F(AttachmentCollectorTest, TheExtensionReceivesTheBundleIdentifiersOfTheAreaAnswer) {
    // The title answer also holds an area keyword, which must be ignored: only the answer under
    // ":area" counts, so Mail is expected and Maps is not.
    auto collector = collectorFor({requirement("Parameters", "orvo.fixture.one_file")});
    auto row = gatherFirst(
        collector, {{":area", orvo::Array{"area:mail"}}, {":title", orvo::Array{"area:maps"}}});
    ASSERT_EQ(row->gatherState(), QVKAttachment::kGathered);
    EXPECT_EQ(orvo::Json::parse(textOf(pathOf(row->fileURL()))).valueOr(orvo::Value()),
              orvo::Value(orvo::Dictionary{
                  {"GXAExtensionAttachmentsParamBundleIDKey", orvo::Array{"com.tolvane.Mail"}}}));
}

TEST_F(AttachmentCollectorTest, ParametersComeFromTheFirstKnownAreaKeyword) {
    struct Case {
        std::string label;
        orvo::Dictionary answers;
        std::optional<orvo::Array> bundleIDs;  // none: no key at all
    };
    // The text between the first and second colon is the keyword, so "area:wifi:extra" gives wifi.
    // In the fourth case "plain" has no colon, nope is unknown and 7 is not text, so camera wins
    // and mail is no longer considered. Case matters: "area:Mail" is unknown.
    const std::vector<Case> cases = {
        {"no area answer", {{":type", orvo::Array{"type:crash"}}}, std::nullopt},
        {"known keyword", {{":area", orvo::Array{"area:maps"}}}, orvo::Array{"com.tolvane.Maps"}},
        {"three parts, second counts",
         {{":area", orvo::Array{"area:wifi:extra"}}},
         orvo::Array{"com.tolvane.WiFi"}},
        {"first known wins",
         {{":area", orvo::Array{"plain", "area:nope", 7, "area:camera", "area:mail"}}},
         orvo::Array{"com.tolvane.Camera"}},
        {"no colon", {{":area", orvo::Array{"mail"}}}, orvo::Array{}},
        {"unknown keyword", {{":area", orvo::Array{"area:Mail"}}}, orvo::Array{}},
        {"unanswered", {{":area", orvo::Array{}}}, orvo::Array{}},
    };
    for (const Case& c : cases) {
        orvo::Dictionary expected;
        // No area answer means no key at all, while an answer without a known keyword means the
        // key with an empty array. Comparing whole dictionaries keeps the two apart.
        if (c.bundleIDs) {
            expected["GXAExtensionAttachmentsParamBundleIDKey"] = *c.bundleIDs;
        }
        EXPECT_EQ(QVKAttachmentCollector::parametersFromAnswers(c.answers), expected) << c.label;
    }
}

TEST_F(AttachmentCollectorTest, SeveralItemsBecomeADatedFolderOfThoseThatMatch) {
    auto collector = collectorFor(
        {requirement("Logs", "orvo.fixture.several_files", "", "report-[0-9]+\\.log")});
    auto row = gatherFirst(collector);
    // With several items the folder is named after the requirement and the stamp, here
    // "Logs-2023-11-14-22132025", and the items keep their own names inside it.
    const fs::path folder = pathOf(collector->submissionDir()) / (std::string("Logs-") + kStamp);
    EXPECT_EQ(row->gatherState(), QVKAttachment::kGathered);
    EXPECT_EQ(pathOf(row->fileURL()), folder);
    EXPECT_EQ(row->displayName(), std::string("Logs-") + kStamp);
    // The pattern selects which items are copied, so the full listing also proves that the items
    // it does not match were left out.
    EXPECT_EQ(orvo::Files::list(folder),
              (std::vector<std::string>{"report-1.log", "report-2.log"}));
    EXPECT_EQ(textOf(folder / "report-2.log"), "report-2.log\n");
    EXPECT_EQ(orvo::Files::isExcludedFromBackup(folder), std::optional(true));
}

TEST_F(AttachmentCollectorTest, AGatherThatCopiesNothingFails) {
    struct Case {
        std::string extension;
        std::string pattern;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"orvo.fixture.no_files", "", "no item"},
        {"orvo.fixture.several_files", "\\.ips$", "several items, none matches"},
        {"orvo.fixture.several_files", "[", "several items, a pattern that does not compile"},
    };
    // A failed row must look as it did before: the requirement's name, no file URL, and no empty
    // dated folder left in the submission folder. A pattern that does not compile counts as one
    // that matches nothing.
    for (const Case& c : cases) {
        auto collector = collectorFor({requirement("Logs", c.extension, "", c.pattern)});
        auto row = gatherFirst(collector);
        EXPECT_EQ(row->gatherState(), QVKAttachment::kFailed) << c.label;
        EXPECT_FALSE(row->fileURL()) << c.label;
        EXPECT_EQ(row->displayName(), "Logs") << c.label;
        EXPECT_EQ(orvo::Files::list(pathOf(collector->submissionDir())), std::vector<std::string>{})
            << c.label;
        collector->deleteSubmissionDirectory();
    }
}

TEST_F(AttachmentCollectorTest, AnUnknownExtensionIsReportedToTheSystemLogAndFails) {
    auto collector = collectorFor({requirement("Missing", "orvo.fixture.missing")});
    // Capturing starts before the gather, because the message is written while the operation is
    // looked up. ElementsAre also requires that this is the only record.
    orvo::SystemLog::startCapturingForTesting();
    auto row = gatherFirst(collector);
    EXPECT_THAT(orvo::SystemLog::stopCapturingForTesting(),
                ElementsAre(Field(&orvo::SystemLog::Record::message,
                                  "No extension for operation: orvo.fixture.missing")));
    EXPECT_EQ(row->gatherState(), QVKAttachment::kFailed);
    EXPECT_FALSE(row->fileURL());
}

TEST_F(AttachmentCollectorTest, AnExtensionThatNeverAnswersHoldsUpOnlyItsOwnRow) {
    auto collector = collectorFor({requirement("Parameters", "orvo.fixture.one_file"),
                                   requirement("Silent", "orvo.fixture.silent")});
    std::shared_ptr<QVKAttachment> silent = collector->attachments()[1];
    ASSERT_EQ(silent->displayName(), "Silent");
    // The silent row is started first and without a completion. If gathers ran one after another,
    // the second row would wait behind it until gatherFirst reached its limit.
    collector->gatherFilesForAttachment(silent, {}, {});
    auto answered = gatherFirst(collector);
    EXPECT_EQ(answered->gatherState(), QVKAttachment::kGathered);
    EXPECT_EQ(silent->gatherState(), QVKAttachment::kGathering);
}

// Names.

TEST_F(AttachmentCollectorTest, NamesFromRequirementsAndItemsStayOneComponent) {
    // Each slash becomes an underscore, so "../../../escape" turns into the single name
    // ".._.._.._escape-" before the stamp. A bare ".." needs no replacement: with the dash and the
    // stamp after it, it is an ordinary name.
    const std::vector<std::pair<std::string, std::string>> requirementNames = {
        {"../../../escape", ".._.._.._escape-"},
        {"a/b", "a_b-"},
        {"..", "..-"},
        {"/", "_-"},
    };
    for (const auto& [name, folderName] : requirementNames) {
        auto collector =
            collectorFor({requirement(name, "orvo.fixture.several_files", "", "log$")});
        auto row = gatherFirst(collector);
        ASSERT_EQ(row->gatherState(), QVKAttachment::kGathered) << name;
        EXPECT_EQ(pathOf(row->fileURL()),
                  pathOf(collector->submissionDir()) / (folderName + kStamp))
            << name;
        // One single entry shows that the name did not create nested folders inside the submission
        // folder.
        EXPECT_EQ(orvo::Files::list(pathOf(collector->submissionDir()))->size(), 1u) << name;
        // Each round cleans up after itself, so the check after the loop can expect the shared
        // folder to be empty; anything left there was written outside a submission folder.
        collector->deleteSubmissionDirectory();
    }
    EXPECT_EQ(orvo::Files::list(velmar()), std::vector<std::string>{});
    EXPECT_FALSE(orvo::Files::exists(velmar().parent_path() / "escape"));

    const fs::path source = outside_.path() / "src";
    ASSERT_THAT(orvo::Files::createDirectory(source / "sub"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(source / "f.txt", "f"), IsOk());
    const fs::path destination = outside_.path() / "deep/er/destination";
    // The four spellings all mean the folder src, but their last component is empty, "." or "..".
    // Taken literally it would give no usable name, or one that points to the parent of the
    // destination.
    for (const std::string written : {"src/", "src/.", "src/sub/..", "src/sub/../"}) {
        auto copy = QVKAttachmentCollector::copyPath(
            orvo::Url::fileUrl((outside_.path() / written).string()),
            orvo::Url::fileUrl(destination.string()));
        ASSERT_TRUE(copy) << written;
        EXPECT_EQ(pathOf(copy).parent_path(), destination) << written;
        EXPECT_EQ(pathOf(copy).filename().string().substr(0, 3), "src") << written;
        EXPECT_EQ(textOf(pathOf(copy) / "f.txt"), "f") << written;
    }
    // The destination did not exist before and was created by the first copy. Every spelling came
    // out as the same name, so the later three had to be numbered.
    EXPECT_EQ(orvo::Files::list(destination),
              (std::vector<std::string>{"src", "src_01", "src_02", "src_03"}));
}

TEST_F(AttachmentCollectorTest, UniqueNamesCountFrom01AndGrowPast99) {
    const fs::path folder = outside_.path();
    auto url = [&](const std::string& name) {
        return orvo::Url::fileUrl((folder / name).string());
    };
    // Asking for a name creates nothing, so the same name can be asked for repeatedly. With
    // alwaysIndex the number is added even when the plain name is free.
    auto unique = [&](const std::string& name, bool alwaysIndex) {
        return QVKAttachmentCollector::getUniqueDestinationURLforURL(url(name), alwaysIndex)
            .lastPathComponent();
    };
    EXPECT_EQ(unique("free.txt", false), "free.txt");
    EXPECT_EQ(unique("free.txt", true), "free_01.txt");
    EXPECT_EQ(unique("README", true), "README_01");
    // The number goes before the last extension only, so a double extension is split.
    EXPECT_EQ(unique("archive.tar.gz", true), "archive.tar_01.gz");

    ASSERT_THAT(orvo::Files::writeAtomically(folder / "taken.png", ""), IsOk());
    EXPECT_EQ(unique("taken.png", false), "taken_01.png");
    // Fills 01 to 99, so the next free number is 100. Two digits are the minimum width, not a
    // limit, and the name simply grows.
    for (int i = 1; i <= 99; ++i) {
        std::string name = orvo::formatString("taken_%.2d.png", i);
        ASSERT_THAT(orvo::Files::writeAtomically(folder / name, ""), IsOk()) << name;
    }
    EXPECT_EQ(unique("taken.png", false), "taken_100.png");
    EXPECT_EQ(unique("taken.png", true), "taken_100.png");

    // The link exists although its target does not. A check that followed links would call the
    // name free, and a copy made under it would go through the link.
    ASSERT_EQ(::symlink("nowhere", (folder / "dangling.txt").c_str()), 0);
    EXPECT_EQ(unique("dangling.txt", false), "dangling_01.txt");
}

TEST_F(AttachmentCollectorTest, CopiesKeepTheirNameUnlessItIsTaken) {
    const fs::path source = outside_.path() / "notes.txt";
    ASSERT_THAT(orvo::Files::writeAtomically(source, "notes"), IsOk());
    // D does not exist yet; the first copy creates it, and the second finds the name taken.
    auto into = orvo::Url::fileUrl((outside_.path() / "D").string());
    auto first = QVKAttachmentCollector::copyPath(orvo::Url::fileUrl(source.string()), into);
    auto second = QVKAttachmentCollector::copyPath(orvo::Url::fileUrl(source.string()), into);
    EXPECT_EQ(pathOf(first), outside_.path() / "D/notes.txt");
    EXPECT_EQ(pathOf(second), outside_.path() / "D/notes_01.txt");
    EXPECT_EQ(textOf(pathOf(second)), "notes");

    const fs::path missing = outside_.path() / "missing.txt";
    std::optional<orvo::Url> copy;
    std::string log = stdoutOf([&] {
        copy = QVKAttachmentCollector::copyPath(orvo::Url::fileUrl(missing.string()), into);
    });
    EXPECT_FALSE(copy);
    // The number in brackets is the system error: 2 is ENOENT, for a source that does not exist.
    EXPECT_THAT(log, ::testing::HasSubstr("Error copying (2) " +
                                          orvo::Url::fileUrl(missing.string()).absoluteString()));
}

// Whatever the umask and the bits of what is copied in, the submission folder and every copy in
// it are the user's alone.
TEST_F(AttachmentCollectorTest, TheSubmissionFolderAndTheCopiesInItArePrivateWhateverTheUmask) {
    const fs::path tree = outside_.path() / "tree";
    ASSERT_THAT(orvo::Files::createDirectory(tree / "sub"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(tree / "sub/inner.log", "inner"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(outside_.path() / "shared.txt", "shared"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(outside_.path() / "tool", "#!/bin/sh\n"), IsOk());
    // The sources are readable by others, and in two cases writable too, so a copy that kept the
    // source's bits would fail the checks below.
    const std::pair<fs::path, mode_t> sources[] = {
        {tree, 0755},
        {tree / "sub", 0777},
        {tree / "sub/inner.log", 0666},
        {outside_.path() / "shared.txt", 0644},
        {outside_.path() / "tool", 0755},
    };
    for (const auto& [path, bits] : sources) {
        ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path;
    }

    // With a umask of 0 nothing is masked off, so a private mode can only come from the collector
    // itself. It is set before the collector is made, because the folders are created at that
    // point.
    const mode_t previous = ::umask(0);
    auto collector = collectorFor(
        {requirement("Logs", "orvo.fixture.several_files", "", "report-[0-9]+\\.log")});
    const fs::path submission = pathOf(collector->submissionDir());
    for (const char* name : {"tree", "shared.txt", "tool"}) {
        EXPECT_TRUE(
            QVKAttachmentCollector::copyPath(orvo::Url::fileUrl((outside_.path() / name).string()),
                                             orvo::Url::fileUrl(submission.string())))
            << name;
    }
    // The gather must finish before the old umask returns, as its folder and files are also under
    // test.
    const fs::path logs = pathOf(gatherFirst(collector)->fileURL());
    ::umask(previous);

    // The expected mode is the owner's part of the source mode: 0755 becomes 0700 and 0644 becomes
    // 0600. The script therefore stays executable for its owner.
    const std::pair<fs::path, mode_t> expected[] = {
        {velmar(), 0700},
        {submission, 0700},
        {submission / "tree", 0700},
        {submission / "tree/sub", 0700},
        {submission / "tree/sub/inner.log", 0600},
        {submission / "shared.txt", 0600},
        {submission / "tool", 0700},
        {logs, 0700},
        {logs / "report-1.log", 0600},
    };
    for (const auto& [path, bits] : expected) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        // The mask covers the set-user, set-group and sticky bits too, so none of those may be
        // left over.
        EXPECT_EQ(info.st_mode & 07777, bits) << path;
    }
}

// Screenshots and videos.

TEST_F(AttachmentCollectorTest, ScreenshotsAreWrittenAsNumberedPngFiles) {
    auto collector = QVKAttachmentCollector::init();
    auto delegate = std::make_shared<RecordingDelegate>(&collector->attachments());
    collector->setDelegate(delegate);
    // Four bytes for each pixel: 2 by 1 pixels need 8 bytes.
    const orvo::Bitmap image{2, 1, orvo::Data(8, 0x7f)};
    // Both images are added before either is waited for, so their files must get different numbers
    // while the work may still be going on.
    collector->addImage(image);
    collector->addImage(image);
    ASSERT_EQ(collector->attachments().size(), 2u);
    for (const auto& row : collector->attachments()) {
        waitForRow(row);
    }
    const fs::path folder = pathOf(collector->submissionDir());
    EXPECT_EQ(pathOf(collector->attachments()[0]->fileURL()), folder / "Screenshot_01.png");
    EXPECT_EQ(pathOf(collector->attachments()[1]->fileURL()), folder / "Screenshot_02.png");
    EXPECT_EQ(textOf(folder / "Screenshot_02.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The first reload shows one row only, so it was requested before the second image was added.
    // In the last one both rows have moved from state 1 to 2, yet the display name keeps its
    // "Gathering" text.
    EXPECT_EQ(delegate->reloads.front(), std::vector<std::string>{"3 1 Gathering screenshot…"});
    EXPECT_EQ(delegate->reloads.back(),
              (std::vector<std::string>{"3 2 Gathering screenshot…", "3 2 Gathering screenshot…"}));
}

TEST_F(AttachmentCollectorTest, AScreenshotThatCannotBeWrittenFails) {
    struct Case {
        std::string label;
        orvo::Bitmap image;
        int failWrite;
    };
    // The first case fails because an image of no size has nothing to encode. In the second the
    // image is valid, and the first file write after the counter is set fails.
    const std::vector<Case> cases = {
        {"not an image", orvo::Bitmap{0, 0, {}}, 0},
        {"write fails", orvo::Bitmap{1, 1, orvo::Data(4, 1)}, 1},
    };
    for (const Case& c : cases) {
        auto collector = QVKAttachmentCollector::init();
        // Set only after the collector exists, so that making it cannot use up the failure. The
        // value 0 in the first case leaves writing alone.
        orvo::Files::failNthWrite(c.failWrite);
        collector->addImage(c.image);
        waitForRow(collector->attachments().front());
        EXPECT_EQ(collector->attachments().front()->gatherState(), QVKAttachment::kFailed)
            << c.label;
        EXPECT_FALSE(collector->attachments().front()->fileURL()) << c.label;
        // A failed write must not leave a partial picture, because everything in this folder would
        // go into the archive.
        EXPECT_EQ(orvo::Files::list(pathOf(collector->submissionDir())), std::vector<std::string>{})
            << c.label;
        collector->deleteSubmissionDirectory();
    }
}

TEST_F(AttachmentCollectorTest, NoImageAddsNoRow) {
    auto collector = QVKAttachmentCollector::init();
    // An absent image is reported in the log only; no failed row appears for the user.
    std::string log = stdoutOf([&] { collector->addImage(std::nullopt); });
    EXPECT_TRUE(collector->attachments().empty());
    EXPECT_THAT(log, ::testing::HasSubstr("Image is empty!"));
}

TEST_F(AttachmentCollectorTest, AVideoIsMovedToVideoMovWhateverItsExtension) {
    auto collector = QVKAttachmentCollector::init();
    auto delegate = std::make_shared<RecordingDelegate>(&collector->attachments());
    collector->setDelegate(delegate);
    const fs::path picked = outside_.path() / "clip.mp4";
    ASSERT_THAT(orvo::Files::writeAtomically(picked, "moving pictures"), IsOk());
    collector->addVideo(orvo::Url::fileUrl(picked.string()));
    auto row = collector->attachments().front();
    waitForRow(row);
    const fs::path folder = pathOf(collector->submissionDir());
    EXPECT_EQ(row->gatherState(), QVKAttachment::kGathered);
    EXPECT_EQ(pathOf(row->fileURL()), folder / "Video_01.mov");
    // The folder holds nothing else, so no intermediate copy under the name clip.mp4 is left
    // behind.
    EXPECT_EQ(orvo::Files::list(folder), std::vector<std::string>{"Video_01.mov"});
    EXPECT_EQ(textOf(folder / "Video_01.mov"), "moving pictures");
    // The file that was picked stays where it was; what is placed in the submission folder is a
    // copy.
    EXPECT_TRUE(orvo::Files::exists(picked));
    // Exactly two reloads: one when the row is added in state 1, one when it finishes in state 2.
    EXPECT_EQ(delegate->reloads, (std::vector<std::vector<std::string>>{{"4 1 Gathering video…"},
                                                                        {"4 2 Gathering video…"}}));

    // The source is missing, so the row fails and Video_02.mov never appears.
    collector->addVideo(orvo::Url::fileUrl((outside_.path() / "gone.mov").string()));
    waitForRow(collector->attachments().back());
    EXPECT_EQ(collector->attachments().back()->gatherState(), QVKAttachment::kFailed);
    EXPECT_EQ(orvo::Files::list(folder), std::vector<std::string>{"Video_01.mov"});
}

TEST_F(AttachmentCollectorTest, PlainFilesAreCopiedInWithoutTypeStateOrName) {
    auto collector = QVKAttachmentCollector::init();
    const fs::path file = outside_.path() / "plain.txt";
    ASSERT_THAT(orvo::Files::writeAtomically(file, "plain"), IsOk());
    // No waiting is needed here: the copies are done when addFiles returns. A file that cannot be
    // copied still gets its row.
    collector->addFiles({orvo::Url::fileUrl(file.string()),
                         orvo::Url::fileUrl((outside_.path() / "absent").string())});
    const auto& rows = collector->attachments();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(pathOf(rows[0]->fileURL()), pathOf(collector->submissionDir()) / "plain.txt");
    EXPECT_FALSE(rows[1]->fileURL());
    for (const auto& row : rows) {
        EXPECT_EQ(row->attachmentType(), QVKAttachment::kPlainFile);
        // The state is not updated for plain files, even after a good copy, so the file URL alone
        // tells whether the copy succeeded.
        EXPECT_EQ(row->gatherState(), QVKAttachment::kNotGathered);
        EXPECT_FALSE(row->displayName());
    }
}

// Ordering, updating and removing.

TEST_F(AttachmentCollectorTest, SortingPutsRequirementsInNaturalOrderThenPicksThenTheRest) {
    auto collector = collectorFor(
        {requirement("File 10", "x"), requirement("File 2", "", "y"), requirement("file 3", "z")});
    auto row = [](std::int64_t type, std::string name) {
        auto made = std::make_shared<QVKAttachment>();
        made->setAttachmentType(type);
        made->setDisplayName(std::move(name));
        return made;
    };
    QVKAttachmentCollector::Rows rows = collector->attachments();  // File 10, File 2, file 3, add
    // The list is mixed on purpose: video, File 10, plain, File 2, file 3, the add row,
    // screenshot. Each group has to be pulled together from different places.
    rows.insert(rows.begin(), row(QVKAttachment::kVideo, "video"));
    rows.insert(rows.begin() + 2, row(QVKAttachment::kPlainFile, "plain"));
    rows.push_back(row(QVKAttachment::kScreenshot, "screenshot"));
    collector->setAttachments(rows);
    collector->sortAttachments();
    std::vector<std::string> names;
    for (const auto& sorted : collector->attachments()) {
        names.push_back(*sorted->displayName());
    }
    // Case-sensitive, digit runs by their value: "file 3" after both "File" names.
    EXPECT_EQ(names, (std::vector<std::string>{"File 2", "File 10", "file 3", "video", "screenshot",
                                               "plain", "Add image or video"}));
}

TEST_F(AttachmentCollectorTest, UpdatingRequirementsKeepsGatheredRowsAndDropsEmptyOnes) {
    auto gathered = requirement("Gathered", "orvo.fixture.one_file");
    auto empty = requirement("Empty", "x");
    auto kept = requirement("Kept", "", "desktop");
    auto added = requirement("Added", "y");
    auto collector = collectorFor({gathered, empty, kept});
    ASSERT_EQ(gatherFirst(collector)->gatherState(), QVKAttachment::kGathered);

    // The new list names Kept and Added only. The Gathered row survives because it already has a
    // file, the Empty row goes because it has none, and Added gets a new row.
    collector->updateRequirements({kept, added});
    std::vector<std::string> names;
    for (const auto& row : collector->attachments()) {
        names.push_back(*row->displayName());
    }
    // Rows are ordered by requirement name (Added, Gathered, Kept), not by what is displayed: by
    // display name "parameters.json" would come after "Kept".
    EXPECT_EQ(names,
              (std::vector<std::string>{"Added", "parameters.json", "Kept", "Add image or video"}));
}

TEST_F(AttachmentCollectorTest, RemovingResetsRequirementRowsAndDropsOthers) {
    auto collector = collectorFor({requirement("Parameters", "orvo.fixture.one_file")});
    auto gathered = gatherFirst(collector);
    // The path is saved first, because removing the attachment clears the row's URL.
    const fs::path copy = pathOf(gathered->fileURL());
    ASSERT_TRUE(orvo::Files::exists(copy));
    collector->addImage(orvo::Bitmap{1, 1, orvo::Data(4, 9)});
    auto screenshot = collector->attachments().back();
    waitForRow(screenshot);
    const fs::path screenshotFile = pathOf(screenshot->fileURL());
    // This row was never in the collector. Removing it must change nothing, which the row count
    // below confirms.
    auto stranger = std::make_shared<QVKAttachment>();

    collector->removeAttachment(gathered);
    collector->removeAttachment(screenshot);
    collector->removeAttachment(stranger);

    EXPECT_FALSE(orvo::Files::exists(copy));
    EXPECT_FALSE(orvo::Files::exists(screenshotFile));
    // A requirement row goes back to its starting state, name included, so it can be gathered
    // again; the requirement then counts as unmet. The screenshot has no requirement, so its row
    // disappears altogether.
    EXPECT_EQ(gathered->gatherState(), QVKAttachment::kNotGathered);
    EXPECT_EQ(gathered->displayName(), "Parameters");
    EXPECT_FALSE(gathered->fileURL());
    ASSERT_EQ(collector->attachments().size(), 2u);
    EXPECT_EQ(collector->attachments()[0], gathered);
    EXPECT_EQ(collector->attachments()[1]->attachmentType(), QVKAttachment::kAddRow);
    EXPECT_TRUE(collector->hasUnmetRequirementAttachments());
}

TEST_F(AttachmentCollectorTest, AllFileUrlsListGatheredFoldersOneLevelDeep) {
    auto collector = collectorFor({requirement("Logs", "orvo.fixture.several_files", "", "log"),
                                   requirement("Parameters", "orvo.fixture.one_file")});
    auto folderRow = gatherFirst(collector);
    const fs::path folder = pathOf(folderRow->fileURL());
    // inner is listed as a single entry, while the folder deeper inside it is not, which shows
    // that the listing stops after one level. The hidden file must be included.
    ASSERT_THAT(orvo::Files::createDirectory(folder / "inner/deeper"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(folder / ".hidden", "h"), IsOk());
    std::shared_ptr<QVKAttachment> fileRow = collector->attachments()[1];
    collector->gatherFilesForAttachment(fileRow, {}, {});
    waitForRow(fileRow);
    ASSERT_THAT(orvo::Files::remove(pathOf(fileRow->fileURL())), IsOk());  // listed all the same

    // A folder row that a link has replaced is not listed through the link.
    ASSERT_THAT(orvo::Files::createDirectory(outside_.path() / "elsewhere"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(outside_.path() / "elsewhere/secret", "s"), IsOk());
    const fs::path linked = pathOf(collector->submissionDir()) / "linked";
    ASSERT_EQ(::symlink((outside_.path() / "elsewhere").c_str(), linked.c_str()), 0);
    auto linkRow = std::make_shared<QVKAttachment>();
    linkRow->setFileURL(orvo::Url::fileUrl(linked.string()));
    // The rows are copied, extended and set again, because this row has no add method that would
    // accept a link.
    QVKAttachmentCollector::Rows rows = collector->attachments();
    rows.push_back(linkRow);
    collector->setAttachments(rows);

    std::vector<std::string> listed;
    for (const orvo::Url& url : collector->allFileURLs()) {
        // The comparison is made on the text of the paths only. fs::relative would resolve the
        // link and report a place outside the submission folder.
        listed.push_back(
            fs::path(url.path()).lexically_relative(pathOf(collector->submissionDir())).string());
    }
    const std::string name = std::string("Logs-") + kStamp;
    // Results follow the order of the rows, with a folder's entries sorted inside its place. The
    // link appears as itself, without the file named secret behind it.
    EXPECT_EQ(listed,
              (std::vector<std::string>{name + "/.hidden", name + "/inner", name + "/report-1.log",
                                        name + "/report-2.log", "parameters.json", "linked"}));
}

// The archive.

class AttachmentArchiveTest : public AttachmentCollectorTest {
protected:
    // A collector holding a gathered folder, a gathered file and a screenshot.
    std::shared_ptr<QVKAttachmentCollector> filledCollector() {
        auto collector =
            collectorFor({requirement("Logs", "orvo.fixture.several_files", "", "report"),
                          requirement("Parameters", "orvo.fixture.one_file")});
        // Loops over a copy of the list, so a change to the collector's rows while gathering
        // cannot break the iteration. The last row is the add row, which has nothing to gather and
        // is left out.
        for (const auto& row :
             std::vector(collector->attachments().begin(), collector->attachments().end() - 1)) {
            collector->gatherFilesForAttachment(row, {}, {});
            waitForRow(row);
        }
        collector->addImage(orvo::Bitmap{1, 1, orvo::Data(4, 3)});
        waitForRow(collector->attachments().back());
        return collector;
    }

    // The archive lies beside the submission folder, not in it, and takes its name. The submission
    // URL must still be set, so this is not for use after deleteSubmissionDirectory.
    fs::path archiveOf(const QVKAttachmentCollector& collector) const {
        return pathOf(collector.velmarDir()) /
               (pathOf(collector.submissionDir()).filename().string() + ".tar.gz");
    }
};

TEST_F(AttachmentArchiveTest, TheArchiveHoldsTheFolderThenTheTokenLast) {
    auto collector = filledCollector();
    std::optional<orvo::Url> archive = collector->archivesubmissionDirectoryWithFilerToken(
        orvo::Dictionary{{"feedback_id", orvo::Value(4711)}});
    ASSERT_TRUE(archive);
    EXPECT_EQ(pathOf(archive), velmar() / (std::string(kStamp) + ".tar.gz"));

    const std::string logs = std::string("Logs-") + kStamp;
    // Capitals sort before small letters, so Screenshot_01.png precedes parameters.json. The token
    // comes last whatever its name.
    const Names expected = {logs + "/report-1.log", logs + "/report-2.log", "Screenshot_01.png",
                            "parameters.json", "__quendrel.json"};
    ReadBack back = readWithLibarchive(pathOf(archive));
    EXPECT_EQ(back.names, expected);
    EXPECT_EQ(listWithTar(pathOf(archive)), expected);
    EXPECT_EQ(back.contents["__quendrel.json"], R"({"feedback_id":4711})");
    EXPECT_EQ(back.contents[logs + "/report-1.log"], "report-1.log\n");
    EXPECT_EQ(back.contents["parameters.json"],
              textOf(pathOf(collector->submissionDir()) / "parameters.json"));
    // The token file is needed only while packing and must not stay in the folder that all
    // collectors share.
    EXPECT_FALSE(orvo::Files::exists(velmar() / "__quendrel.json"));

    // Without a token (the size check), an earlier token file is not stored.
    archive = collector->archivesubmissionDirectoryWithFilerToken(std::nullopt);
    ASSERT_TRUE(archive);
    Names withoutToken(expected.begin(), expected.end() - 1);
    EXPECT_EQ(readWithLibarchive(pathOf(archive)).names, withoutToken);
}

TEST_F(AttachmentArchiveTest, CollectorsArchivingAtOnceKeepTheirOwnTokens) {
    // Both have the same stamp, so only the suffix _01 separates their folders. If the token file
    // had one common path, the parallel rounds would put one collector's token into the other's
    // archive.
    auto first = QVKAttachmentCollector::init();
    auto second = QVKAttachmentCollector::init();
    std::optional<orvo::Url> firstArchive;
    std::optional<orvo::Url> secondArchive;
    // Each result variable is written by one thread only and read after the join, so no lock is
    // needed in the test.
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            secondArchive = second->archivesubmissionDirectoryWithFilerToken(
                orvo::Dictionary{{"feedback_id", orvo::Value(2)}});
        }
    });
    for (int i = 0; i < 20; ++i) {
        firstArchive = first->archivesubmissionDirectoryWithFilerToken(
            orvo::Dictionary{{"feedback_id", orvo::Value(1)}});
    }
    other.join();
    ASSERT_TRUE(firstArchive && secondArchive);
    EXPECT_NE(pathOf(firstArchive), pathOf(secondArchive));
    // The submission folders are empty, so the token is the only entry, and its number shows whose
    // it is.
    EXPECT_EQ(readWithLibarchive(pathOf(firstArchive)).contents,
              (Contents{{"__quendrel.json", R"({"feedback_id":1})"}}));
    EXPECT_EQ(readWithLibarchive(pathOf(secondArchive)).contents,
              (Contents{{"__quendrel.json", R"({"feedback_id":2})"}}));
}

TEST_F(AttachmentArchiveTest, LinksInTheFolderAreNotFollowedOutOfIt) {
    auto collector = QVKAttachmentCollector::init();
    const fs::path folder = pathOf(collector->submissionDir());
    ASSERT_THAT(orvo::Files::writeAtomically(outside_.path() / "secret.txt", "secret"), IsOk());
    ASSERT_THAT(orvo::Files::createDirectory(outside_.path() / "secrets"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(outside_.path() / "secrets/s", "secret"), IsOk());
    ASSERT_THAT(orvo::Files::writeAtomically(folder / "kept.txt", "kept"), IsOk());
    for (const auto& [target, name] :
         std::vector<std::pair<fs::path, std::string>>{{outside_.path() / "secret.txt", "out"},
                                                       {outside_.path() / "secrets", "outdir"},
                                                       {"..", "up"},
                                                       {".", "self"},
                                                       {"kept.txt", "alias"}}) {
        // Relative targets are resolved from the submission folder itself: ".." is its parent, "."
        // the folder again, and "kept.txt" a file inside it.
        ASSERT_EQ(::symlink(target.c_str(), (folder / name).c_str()), 0) << name;
    }
    std::optional<orvo::Url> archive;
    std::string log =
        stdoutOf([&] { archive = collector->archivesubmissionDirectoryWithFilerToken({}); });
    ASSERT_TRUE(archive);
    ReadBack back = readWithLibarchive(pathOf(archive));
    // The link that stays inside is stored as an ordinary file with the content of its target. No
    // token was passed, so there is no token entry.
    EXPECT_EQ(back.contents, (Contents{{"alias", "kept"}, {"kept.txt", "kept"}}));
    for (const char* name : {"out", "outdir", "up", "self"}) {
        EXPECT_THAT(log, ::testing::HasSubstr("Not following link " + (folder / name).string()))
            << name;
    }
}

TEST_F(AttachmentArchiveTest, AFailedArchiveGivesNoLocationAndLeavesNoFile) {
    struct Case {
        std::string label;
        int failFileWrite;
        int failArchiveWrite;
    };
    // Writing an entry takes a header call and a data call: a.txt uses calls 1 and 2, the token 3
    // and 4, so the fifth call is the one that finishes the archive.
    const std::vector<Case> cases = {
        {"the token file cannot be written", 1, 0},
        {"the first entry cannot be written", 0, 1},
        {"the archive cannot be finished", 0, 5},  // a.txt and the token: two calls each
    };
    auto collector = QVKAttachmentCollector::init();
    // Written before the loop arms any counter, so this setup write cannot be the one that fails.
    ASSERT_THAT(orvo::Files::writeAtomically(pathOf(collector->submissionDir()) / "a.txt", "a"),
                IsOk());
    for (const Case& c : cases) {
        // Both counters are set in every round, with 0 for the one not in use, so nothing is
        // carried over from the round before.
        orvo::Files::failNthWrite(c.failFileWrite);
        QVKArchive::failNthWrite(c.failArchiveWrite);
        std::optional<orvo::Url> archive;
        const std::string log = stdoutOf([&] {
            archive = collector->archivesubmissionDirectoryWithFilerToken(
                orvo::Dictionary{{"feedback_id", orvo::Value(1)}});
        });
        EXPECT_FALSE(archive) << c.label;
        if (c.failFileWrite != 0) {
            // The failure's own description is logged (read from the error, not a copy of it
            // that is gone by then).
            EXPECT_THAT(log, ::testing::HasSubstr("Input/output error")) << c.label;
        }
        // All rounds use the same collector and so the same archive path; a file left by one round
        // would also be seen by the next.
        EXPECT_FALSE(orvo::Files::exists(archiveOf(*collector))) << c.label;
    }
}

TEST_F(AttachmentArchiveTest, DeletingTheFolderLeavesTheArchive) {
    auto collector = filledCollector();
    std::optional<orvo::Url> archive = collector->archivesubmissionDirectoryWithFilerToken({});
    ASSERT_TRUE(archive);
    // Saved beforehand, because deleting the folder also clears the collector's URL for it.
    const fs::path folder = pathOf(collector->submissionDir());
    collector->deleteSubmissionDirectory();
    EXPECT_FALSE(orvo::Files::exists(folder));
    EXPECT_FALSE(collector->submissionDir());
    EXPECT_TRUE(orvo::Files::exists(pathOf(archive)));
    // With the submission folder gone there is nothing to pack, so the call gives no location. The
    // archive made earlier has already been checked and remains.
    EXPECT_FALSE(collector->archivesubmissionDirectoryWithFilerToken({}));
}

}  // namespace
