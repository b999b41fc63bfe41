// The bug-form editor's attachment rows with the local programme and the fixture diagnostic
// extensions: gathering a requirement (a failed gather is told and noted on the ":why_opt_out"
// answer, after what it held), the gather-on-a-computer notice, previewing a gathered file and
// deleting it while its preview is open, and a picture added from the photo library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormAttachmentRows.h"
#include "app/QVKBugFormFileBrowserTableViewController.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKImagePickerController.h"
#include "app/tests/AppTestbed.h"
#include "platform/core/Png.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TestDrivers.h"
#include "sync/QVKData.h"

namespace apptest {
namespace {

constexpr std::int64_t kForm = 6;
constexpr std::int64_t kWhyOptOut = 603;

orvo::Dictionary matcher(std::int64_t id, const char* description, orvo::Value extension,
                         orvo::Value desktop) {
    return orvo::Dictionary{
        {"id", id + 10},
        {"file_matcher", orvo::Dictionary{{"id", id},
                                          {"description", description},
                                          {"qvk_plugin", std::move(desktop)},
                                          {"orvo_qvk_plugin", std::move(extension)},
                                          {"regex", ".*"}}}};
}

// Four requirements always: one file the fixture gathers, several (a folder), one it finds
// nothing for, one for a computer.
orvo::Dictionary projectWithRequirements() {
    return orvo::Dictionary{
        {"id", orvo::testing::LocalProgramme::kProject},
        {"project_name", "Orvo Beta"},
        {"status", "Active"},
        {"tech", "orvo"},
        {"technology",
         orvo::Dictionary{
             {"file_predicates",
              orvo::Array{orvo::Dictionary{
                  {"id", 70},
                  {"is_always_required", true},
                  {"file_predicate_conditions", orvo::Array{}},
                  {"file_predicate_file_matchers",
                   orvo::Array{
                       matcher(81, "Device Log", "orvo.fixture.one_file", nullptr),
                       matcher(82, "Empty Diagnostic", "orvo.fixture.no_files", nullptr),
                       matcher(83, "Computer Capture", nullptr, "Heskel"),
                       matcher(84, "Browser Logs", "orvo.fixture.several_files", nullptr),
                   }}}}}}}};
}

orvo::Dictionary formWithFileZone() {
    const auto question = [](std::int64_t id, const char* widget, const char* role) {
        return orvo::Dictionary{{"id", id},    {"text", role},     {"answer_widget", widget},
                                {"tat", role}, {"sort_order", id}, {"is_required", false}};
    };
    return orvo::Dictionary{
        {"id", kForm},
        {"name", "Report With Files"},
        {"is_active", true},
        {"form_type", "Bug"},
        {"form_role", "Issue"},
        {"updated_at", "2026-01-06T09:30:00Z"},
        {"question_groups",
         orvo::Array{orvo::Dictionary{
             {"id", 60},
             {"title", "Files"},
             {"sort_order", 1},
             {"questions", orvo::Array{question(601, "Text Field", ":title"),
                                       question(602, "Required File Zone", ":required_file_zone"),
                                       question(kWhyOptOut, "Text Area", ":why_opt_out")}}}}}};
}

class EditorAttachmentsTest : public LoggedInAppTest {
protected:
    void SetUp() override {
        ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
        programme_.portal().addProject(projectWithRequirements());
        programme_.portal().addBugForm(orvo::testing::LocalProgramme::kProject, formWithFileZone());
        (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);
        ASSERT_TRUE(logIn());
        ASSERT_TRUE(loop().launch(false).ok());
        ASSERT_TRUE(loop().becomeActive().ok());
        data_ = QVKData::sharedInstance();
        ASSERT_TRUE(await([&] {
            data_->privateQueueContext()->performAndWait([] {});
            return data_->fetchEntity("Project", orvo::testing::LocalProgramme::kProject) &&
                   !data_->isRefreshingProjects();
        }));
        std::optional<bool> details;
        data_->refreshProjectDetailsForProject(
            std::dynamic_pointer_cast<QVKProject>(
                data_->fetchEntity("Project", orvo::testing::LocalProgramme::kProject)),
            [&details](const auto&, const auto& error) { details = !error; });
        ASSERT_TRUE(await([&] { return details.has_value(); }));
        ASSERT_TRUE(await([&] {
            data_->privateQueueContext()->performAndWait([] {});
            return data_->fetchEntity("BugForm", kForm) != nullptr;
        }));
        orvo::runMainUntilIdle();
        delegate_->beginFeedbackWithBugForm(
            std::dynamic_pointer_cast<QVKBugForm>(data_->fetchEntity("BugForm", kForm)));
        ASSERT_TRUE(await([] {
            auto shown = editor();
            return shown && shown->formResponse() && shown->attachmentCollector() &&
                   !shown->loadingView() && !root()->isInTransition();
        }));
        settle();
    }
    void TearDown() override { ::unsetenv("ORVO_DIAGNOSTIC_EXTENSIONS"); }

    static orvo::TableView& table() { return *editor()->tableView(); }
    static const QVKAttachmentCollector::Rows& rows() {
        return editor()->attachmentCollector()->attachments();
    }
    static std::vector<std::string> rowTexts() {
        std::vector<std::string> texts;
        for (const auto& row : rows()) {
            texts.push_back(row->displayName().value_or(""));
        }
        return texts;
    }
    static std::size_t rowOf(const std::string& requirement) {
        for (std::size_t row = 0; row < rows().size(); ++row) {
            const auto& wanted = rows()[row]->requirement();
            if ((wanted && wanted->name() == requirement) ||
                rows()[row]->displayName() == requirement) {
                return row;
            }
        }
        ADD_FAILURE() << requirement << " has no row";
        return 0;
    }
    static std::shared_ptr<orvo::ViewController> overStack() {
        auto stack = bugFormStack();
        return stack ? stack->presentedViewController() : nullptr;
    }
    static std::shared_ptr<orvo::AlertController> awaitAlert() {
        await([] {
            auto alert = std::dynamic_pointer_cast<orvo::AlertController>(overStack());
            return alert && !alert->isInTransition();
        });
        return std::dynamic_pointer_cast<orvo::AlertController>(overStack());
    }
    static void gather(std::size_t row) {
        auto cell = std::dynamic_pointer_cast<QVKAttachmentTableCell>(table().cellForRow({0, row}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(orvo::driver::tap(*cell->gatherButton()).ok());
        EXPECT_EQ(rows()[row]->gatherState(), QVKAttachment::kGathering);
        await([row] { return rows()[row]->gatherState() != QVKAttachment::kGathering; });
        settle();
    }
    orvo::Array whyOptOut() {
        auto answer = editor()->formResponse()->answerForQuestionID(kWhyOptOut);
        return answer ? answer->values().value_or(orvo::Array{}) : orvo::Array{};
    }

    std::shared_ptr<QVKData> data_;
};

// The form's one group holds the file zone, so its section shows the attachment rows alone.
TEST_F(EditorAttachmentsTest, GathersThroughTheExtensionsAndNotesAFailedGather) {
    EXPECT_EQ(rowTexts(),
              (std::vector<std::string>{"Browser Logs", "Computer Capture", "Device Log",
                                        "Empty Diagnostic", "Add image or video"}));
    editor()->formResponse()->answerForQuestionID(kWhyOptOut)->setValues(orvo::Array{"earlier"});

    gather(rowOf("Device Log"));
    const auto& gathered = rows()[rowOf("Device Log")];
    EXPECT_EQ(gathered->gatherState(), QVKAttachment::kGathered);
    ASSERT_TRUE(gathered->fileURL());
    EXPECT_TRUE(std::filesystem::exists(gathered->fileURL()->path()));
    EXPECT_EQ(whyOptOut(), orvo::Array{"earlier"});  // a gather that worked notes nothing
    EXPECT_FALSE(overStack());

    gather(rowOf("Empty Diagnostic"));
    EXPECT_EQ(rows()[rowOf("Empty Diagnostic")]->gatherState(), QVKAttachment::kFailed);
    auto alert = awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Nothing Gathered");
    ASSERT_TRUE(alert->choose("OK").ok());
    await([] { return !overStack(); });
    EXPECT_EQ(
        whyOptOut(),
        (orvo::Array{"earlier", "The Empty Diagnostic diagnostic found no files to gather."}));

    // A requirement of a computer only tells where to gather it.
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Computer Capture")}).ok());
    alert = awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Gather on a Computer");
    ASSERT_TRUE(alert->choose("OK").ok());
    await([] { return !overStack(); });
}

TEST_F(EditorAttachmentsTest, DeletingAFileWhosePreviewIsOpenClosesThePreviewFirst) {
    gather(rowOf("Device Log"));
    const std::size_t row = rowOf("Device Log");
    const orvo::Url file = *rows()[row]->fileURL();
    EXPECT_TRUE(editor()->tableView()->swipeActions({0, rowOf("Empty Diagnostic")}).empty());

    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, row}).ok());        // parameters.json: a text
    const auto previewer = bugFormStack()->viewControllers().back();  // the split view's last
    await([&] { return previewer->presentedViewController() && !previewer->isInTransition(); });
    auto interaction = editor()->attachmentRows()->docController();
    ASSERT_TRUE(interaction && interaction->isPreviewing());
    EXPECT_EQ(interaction->url(), file);
    ASSERT_TRUE(orvo::driver::swipe(table(), {0, row}, u"Delete").ok());
    EXPECT_TRUE(std::filesystem::exists(file.path()));  // the preview closes first
    EXPECT_FALSE(table().isEditing());
    await([&] { return !interaction->isPreviewing(); });
    EXPECT_FALSE(editor()->attachmentRows()->docController());
    EXPECT_FALSE(previewer->presentedViewController());
    EXPECT_FALSE(std::filesystem::exists(file.path()));  // then the file goes
    EXPECT_EQ(rows()[rowOf("Device Log")]->gatherState(), QVKAttachment::kNotGathered);
    EXPECT_EQ(rows()[rowOf("Device Log")]->displayName(), "Device Log");
}

TEST_F(EditorAttachmentsTest, APicturePickedFromTheLibraryIsAddedAndDeletedAgain) {
    const auto png = orvo::encodePng(orvo::Bitmap{1, 1, orvo::Data{9, 9, 9, 255}});
    ASSERT_TRUE(png);
    std::filesystem::create_directories(orvo::ImagePickerController::photoLibraryPath());
    std::ofstream(orvo::ImagePickerController::photoLibraryPath() / "IMG_0001.png",
                  std::ios::binary)
        << std::string(png->begin(), png->end());

    for (const bool pick : {false, true}) {
        ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Add image or video")}).ok());
        await([] { return overStack() && !overStack()->isInTransition(); });
        auto picker = std::dynamic_pointer_cast<QVKImagePickerController>(overStack());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->supportedInterfaceOrientations(), 30u);
        if (pick) {
            ASSERT_TRUE(orvo::driver::tapRow(*picker->tableView(), {0, 0}).ok());
        } else {
            ASSERT_TRUE(orvo::driver::tap(*picker->navigationItem().rightBarButtonItem()).ok());
        }
        await([] { return !overStack(); });
        settle();
    }
    await(
        [] { return rows().size() == 6 && rows()[4]->gatherState() == QVKAttachment::kGathered; });
    EXPECT_EQ(rows()[4]->attachmentType(), QVKAttachment::kScreenshot);  // after the requirements
    EXPECT_EQ(rows().back()->attachmentType(), QVKAttachment::kAddRow);
    const orvo::Url shot = *rows()[4]->fileURL();
    ASSERT_TRUE(orvo::driver::swipe(table(), {0, 4}, u"Delete").ok());
    settle();
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(shot.path()));
}

TEST_F(EditorAttachmentsTest, AGatheredFolderOpensInTheBrowserBesideTheEditor) {
    gather(rowOf("Browser Logs"));
    const auto& gathered = rows()[rowOf("Browser Logs")];
    ASSERT_EQ(gathered->gatherState(), QVKAttachment::kGathered);
    ASSERT_TRUE(QVKBugFormFileBrowserTableViewController::isDirectory(*gathered->fileURL()));
    ASSERT_TRUE(orvo::driver::tapRow(table(), {0, rowOf("Browser Logs")}).ok());
    settle();
    const auto& columns = bugFormStack()->viewControllers();
    ASSERT_EQ(columns.size(), 2u);
    auto detail = std::dynamic_pointer_cast<orvo::NavigationController>(columns[1]);
    ASSERT_TRUE(detail);
    auto browser = std::dynamic_pointer_cast<QVKBugFormFileBrowserTableViewController>(
        detail->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->rootURL(), *gathered->fileURL());
    (void)browser->view();
    EXPECT_EQ(browser->directoryList().size(), 3u);
}

}  // namespace
}  // namespace apptest
