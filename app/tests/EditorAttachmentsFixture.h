// EditorAttachmentsTest: the bug-form editor open on a form whose one group holds a file zone,
// with the local programme, a project of four always-required files (one file the fixture
// extension gathers, a folder of several, one it finds nothing for, one for a computer) and the
// fixture diagnostic extensions; helpers read the attachment rows and gather one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/QVKAttachmentTableCell.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/tests/AppTestbed.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TestDrivers.h"
#include "sync/QVKData.h"

namespace apptest {

// SetUp puts the form on the portal under this id, awaits the project's details with it and
// fetches the stored form by it, so the three have to agree.
inline constexpr std::int64_t kForm = 6;
// The question whose answer receives the note of a failed gather. formWithFileZone() creates it
// under this id and whyOptOut() looks its answer up by the same one.
inline constexpr std::int64_t kWhyOptOut = 603;

// Builds one matcher entry in the portal's nested shape. The outer record's id is the matcher's
// plus 10, so matcher 81 sits in record 91 and ids 81 to 84 never meet 91 to 94. Each caller
// passes a plugin in one of the two slots and null in the other: `extension` for a row gathered
// here, `desktop` for a row that can only be gathered on a computer.
inline orvo::Dictionary matcher(std::int64_t id, const char* description, orvo::Value extension,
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
inline orvo::Dictionary projectWithRequirements() {
    // The matchers are deliberately not in name order: Device Log comes first here, while the
    // tests expect Browser Logs in the first row. Keep them unsorted, or the row order would no
    // longer show that the rows are sorted.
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

inline orvo::Dictionary formWithFileZone() {
    // One string serves as both the text and the role, and the id doubles as the sort order, so
    // the questions sort as 601, 602, 603.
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
    // The order matters: the extension folder, project, form and legal version are in place before
    // logIn(), and the project's details are awaited before the form is fetched from the store. A
    // failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still runs.
    void SetUp() override {
        ::setenv("ORVO_DIAGNOSTIC_EXTENSIONS", ORVO_DIAGEXT_FIXTURES_DIR, 1);
        programme_.portal().addProject(projectWithRequirements());
        programme_.portal().addBugForm(orvo::testing::LocalProgramme::kProject, formWithFileZone());
        (void)orvo::UserDefaults::standard()->set("AgreedLegalVersion", 5);
        ASSERT_TRUE(logIn());
        ASSERT_TRUE(loop().launch(false).ok());
        ASSERT_TRUE(loop().becomeActive().ok());
        data_ = QVKData::sharedInstance();
        ASSERT_TRUE(awaitProjectDetails(orvo::testing::LocalProgramme::kProject, kForm));
        orvo::runMainUntilIdle();
        delegate_->beginFeedbackWithBugForm(
            std::dynamic_pointer_cast<QVKBugForm>(data_->fetchEntity("BugForm", kForm)));
        // The helpers below dereference the editor and its collector without checking them, so no
        // test may start until both exist. Waiting for the loading view and the transition to end
        // also keeps the first tap from landing on a screen that is still moving.
        ASSERT_TRUE(await([] {
            auto shown = editor();
            return shown && shown->formResponse() && shown->attachmentCollector() &&
                   !shown->loadingView() && !root()->isInTransition();
        }));
        settle();
    }
    // The variable belongs to the whole process, so it would otherwise stay set for the tests that
    // run afterwards.
    void TearDown() override { ::unsetenv("ORVO_DIAGNOSTIC_EXTENSIONS"); }

    static orvo::TableView& table() { return *editor()->tableView(); }
    static const QVKAttachmentCollector::Rows& rows() {
        return editor()->attachmentCollector()->attachments();
    }
    // A row without a name gives "" instead of being left out, so positions in the list equal row
    // numbers.
    static std::vector<std::string> rowTexts() {
        std::vector<std::string> texts;
        for (const auto& row : rows()) {
            texts.push_back(row->displayName().value_or(""));
        }
        return texts;
    }
    // Finds a row by its requirement's name or by the text it shows. The second way is needed for
    // "Add image or video", and the first still holds should a row's text differ from its
    // requirement's name. The first hit wins.
    static std::size_t rowOf(const std::string& requirement) {
        for (std::size_t row = 0; row < rows().size(); ++row) {
            const auto& wanted = rows()[row]->requirement();
            if ((wanted && wanted->name() == requirement) ||
                rows()[row]->displayName() == requirement) {
                return row;
            }
        }
        // ADD_FAILURE is used because ASSERT macros can't return from a function that has a
        // result. The test carries on with row 0, so later failures may speak of the wrong row;
        // read this one first.
        ADD_FAILURE() << requirement << " has no row";
        return 0;
    }
    static std::shared_ptr<orvo::ViewController> overStack() {
        auto stack = bugFormStack();
        return stack ? stack->presentedViewController() : nullptr;
    }
    // The outcome of await() is dropped on purpose. If no alert came, the cast below gives null,
    // which the caller's own ASSERT_TRUE reports.
    static std::shared_ptr<orvo::AlertController> awaitAlert() {
        await([] {
            auto alert = std::dynamic_pointer_cast<orvo::AlertController>(overStack());
            return alert && !alert->isInTransition();
        });
        return std::dynamic_pointer_cast<orvo::AlertController>(overStack());
    }
    // Taps a row's gather button and returns once the row has left kGathering, whether it ended as
    // gathered or failed; callers check which. A failed ASSERT in here ends only this helper, not
    // the test that called it.
    static void gather(std::size_t row) {
        auto cell = std::dynamic_pointer_cast<QVKAttachmentTableCell>(table().cellForRow({0, row}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(orvo::driver::tap(*cell->gatherButton()).ok());
        // Has to be checked before the wait: if the tap had started nothing, the state would
        // already differ from kGathering and the wait would end at once.
        EXPECT_EQ(rows()[row]->gatherState(), QVKAttachment::kGathering);
        await([row] { return rows()[row]->gatherState() != QVKAttachment::kGathering; });
        settle();
    }
    // A missing answer and an answer without values both read as an empty array.
    orvo::Array whyOptOut() {
        auto answer = editor()->formResponse()->answerForQuestionID(kWhyOptOut);
        return answer ? answer->values().value_or(orvo::Array{}) : orvo::Array{};
    }

    std::shared_ptr<QVKData> data_;
};

}  // namespace apptest
