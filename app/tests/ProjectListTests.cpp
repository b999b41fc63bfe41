// The project list: its sections and rows per project, the order of the projects, the new-report
// choice (straight to the editor, the project picker, the form picker), the loading cover, the
// data manager's notifications, and the transitions to the mailbox list and the editor, tapped
// as a person would on a list made from the app's own layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QVKBugFormTableViewController.h"
#include "app/QVKInboxCell.h"
#include "app/QVKInboxItemsViewController.h"
#include "app/QVKProjectListViewController.h"
#include "app/QVKTexts.h"
#include "app/tests/AppTestbed.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/mailboxes/QVKOutbox.h"
#include "model/support/MQVKConstants.h"
#include "platform/core/Json.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Window.h"
#include "sync/QVKData.h"
#include "testing/support/ResultMatchers.h"

namespace {

using apptest::AppTest;

// Texts come from the string table in UTF-16, the form a label's text has, so the expected values
// follow the table instead of repeating its wording.
std::u16string text(const char* key) {
    return QVKTexts::utf16(QVKTexts::localized(key));
}

// A project of the current user as the portal would describe it.
struct ProjectSetup {
    // Builds and forms take their ids from this one, in steps of a hundred, so two projects in a
    // test need different ids to keep their children apart.
    std::int64_t id;
    std::string status = "Active";
    // Weighs in the new-report choice: a public and a private project on the same highest build
    // lead to the private one.
    bool isPublic = false;
    // Build numbers in order; the position gives each its id. An empty list makes a project whose
    // send row shows but takes no taps.
    std::vector<std::string> builds = {"21A100"};
    std::vector<std::pair<std::string, bool>> forms = {{"Bug", true}};  // form type, active
};

// Each test logs in, adds projects with addProject and perhaps responses with addResponse, and
// then calls showList, which builds the screen from what the store and the defaults hold at that
// moment. The static helpers read the outcome from the table and from what the list presents, not
// from the list's own state.
class ProjectListTest : public AppTest {
protected:
    void SetUp() override {
        // The virtual clock comes before the login, so the login and all later waiting run on it;
        // TearDown goes back to the real one as its last step.
        orvo::Clock::useVirtual();
        ASSERT_TRUE(data()->didLogInWithUsername("tester", 42).ok());
        // Both keys live in the standard defaults, which outlast a test's own objects. A value
        // left behind would drop the send row or lengthen the headers in a test that sets neither.
        ASSERT_THAT(orvo::UserDefaults::standard()->remove(kQVKHideSendFeedbackRowKey),
                    orvo::testing::IsOk());
        ASSERT_THAT(orvo::UserDefaults::standard()->remove(kQVKShowFormsCountKey),
                    orvo::testing::IsOk());
    }
    void TearDown() override {
        // Removed again here because tests below set both keys and end without undoing it.
        ASSERT_THAT(orvo::UserDefaults::standard()->remove(kQVKHideSendFeedbackRowKey),
                    orvo::testing::IsOk());
        ASSERT_THAT(orvo::UserDefaults::standard()->remove(kQVKShowFormsCountKey),
                    orvo::testing::IsOk());
        // The order matters: pending work finishes while the window still stands, then the window
        // goes, then the application's state, and a last drain runs whatever letting go has
        // queued. The real clock returns after that, so none of this work sees the time source
        // change.
        settle();
        window_.reset();
        orvo::Application::shared().resetForTesting();
        orvo::runMainUntilIdle();
        orvo::Clock::useReal();
    }

    static std::shared_ptr<QVKData> data() { return QVKData::sharedInstance(); }

    // Writes the setup as portal JSON and runs it through the import, so the entities arise as
    // they would from a download. The project is then joined to the current user and saved.
    // Somebody must be logged in, since the project hangs on that user.
    std::shared_ptr<QVKProject> addProject(const ProjectSetup& setup) {
        std::string json = "{\"id\": " + std::to_string(setup.id) + ", \"project_name\": \"P" +
                           std::to_string(setup.id) + "\", \"status\": \"" + setup.status +
                           "\", \"is_public\": " + (setup.isPublic ? "1" : "0") +
                           ", \"seeded_builds\": [";
        for (std::size_t i = 0; i < setup.builds.size(); ++i) {
            // The separator goes before each element except the first. Project 24 with builds 21A1
            // and 21A9 gets build ids 2400 and 2401. The explicit std::string is needed because
            // two character pointers cannot be added.
            json += (i ? ", " : "") + std::string("{\"id\": ") +
                    std::to_string(setup.id * 100 + static_cast<std::int64_t>(i)) +
                    ", \"build_number\": \"" + setup.builds[i] + "\"}";
        }
        json += "], \"forms\": [";
        for (std::size_t i = 0; i < setup.forms.size(); ++i) {
            // Ids come from formID, so a test can name the form it expects without looking it up:
            // the first form of project 20 has id 2050 and is called F2050.
            json += (i ? ", " : "") + std::string("{\"id\": ") +
                    std::to_string(formID(setup.id, i)) + ", \"name\": \"F" +
                    std::to_string(formID(setup.id, i)) + "\", \"form_type\": \"" +
                    setup.forms[i].first +
                    "\", \"is_active\": " + (setup.forms[i].second ? "true" : "false") + "}";
        }
        json += "]}";
        auto value = orvo::Json::parse(json);
        // EXPECT is used here and below because the ASSERT macros return without a value, which
        // does not compile in a function that returns one.
        EXPECT_TRUE(value) << json;
        auto project = QVKManagedFeedbackObject::importFromJSONObject<QVKProject>(
            *value, *data()->mainQueueContext());
        auto user = data()->currentUser();
        // The set is a local copy, so inserting into it changes nothing until setProjects hands it
        // back. Projects added earlier stay in it, which is how a test builds up several.
        auto projects = user->projects();
        projects.insert(project);
        user->setProjects(projects);
        EXPECT_THAT(data()->saveToStore(), orvo::testing::IsOk());
        return project;
    }
    // The offset of 50 keeps forms clear of the builds, which count up from project * 100. For
    // example, formID(41, 1) is 4100 + 50 + 1 = 4151.
    static std::int64_t formID(std::int64_t project, std::size_t index) {
        return project * 100 + 50 + static_cast<std::int64_t>(index);
    }
    // The stage decides whether the response counts as being in the outbox: the tests use 1, 2 and
    // 5 for that and 0 for one that is not. No form is attached; the list's rows and counts are
    // tested without it.
    std::shared_ptr<QVKFormResponse> addResponse(const std::shared_ptr<QVKProject>& project,
                                                 std::uint64_t stage) {
        auto response = std::dynamic_pointer_cast<QVKFormResponse>(
            data()->mainQueueContext()->insertObject("FormResponse"));
        // Incremented before use, so the first response of a test is 901.
        response->setID(++responseIDs_);
        response->setProject(project);
        response->setLocalSubmissionStage(stage);
        EXPECT_THAT(data()->saveToStore(), orvo::testing::IsOk());
        return response;
    }

    // The app's root split view from its layout, in a key window, with the list in its master.
    std::shared_ptr<QVKProjectListViewController> showList() {
        // The layout is instantiated anew on each call, so a test that loops over cases gets a
        // list without state from the case before. Projects and defaults have to be in place by
        // now if the list is to show them when it loads.
        auto layout = QVKAppScreens::mainLayout();
        EXPECT_TRUE(layout.ok());
        auto root = layout.value()->instantiateInitial();
        EXPECT_TRUE(root.ok());
        window_ = orvo::Window::make();
        window_->setRootViewController(root.value());
        window_->makeKeyAndVisible();
        split_ = std::dynamic_pointer_cast<orvo::SplitViewController>(root.value());
        // The split view's first controller is the master side, whose navigation controller has
        // the project list at its root; the last one is the detail pane.
        master_ = std::dynamic_pointer_cast<orvo::NavigationController>(
            split_->viewControllers().front());
        auto list =
            std::dynamic_pointer_cast<QVKProjectListViewController>(master_->rootViewController());
        // Called by hand so that the appearance work is sure to have run, and settled before the
        // test reads the table.
        list->viewWillAppear(false);
        settle();
        return list;
    }
    static std::vector<std::u16string> rows(QVKProjectListViewController& list,
                                            std::size_t section) {
        // The rows the table shows (not what the list would answer now).
        auto table = list.tableView();
        std::vector<std::u16string> out;
        // The loop ends at the first row for which the table has no cell, so no row count is asked
        // for; a section without rows gives an empty vector.
        for (std::size_t row = 0; auto cell = table->cellForRow({section, row}); ++row) {
            out.push_back(cell->textLabel()->text());
        }
        return out;
    }
    // Gives an empty vector both for null and for a controller that is no alert, as dynamic_cast
    // yields null in either case. A sheet offering nothing but Cancel still gives one title, so it
    // can be told from no sheet at all.
    static std::vector<std::string> actionTitles(orvo::ViewController* shown) {
        std::vector<std::string> titles;
        if (auto* sheet = dynamic_cast<orvo::AlertController*>(shown)) {
            for (const auto& action : sheet->actions()) {
                titles.push_back(action.title);
            }
        }
        return titles;
    }
    // The bug form the editor presented over the list was seeded with; 0 when none is up.
    static std::int64_t editorForm(QVKProjectListViewController& list) {
        auto stack =
            std::dynamic_pointer_cast<orvo::SplitViewController>(list.presentedViewController());
        if (!stack) {
            return 0;
        }
        auto navigation =
            std::dynamic_pointer_cast<orvo::NavigationController>(stack->viewControllers()[0]);
        auto editor = std::dynamic_pointer_cast<QVKBugFormTableViewController>(
            navigation->topViewController());
        // A split view without a seeded editor on top gives -1 and not 0, so a wrong screen cannot
        // pass for nothing presented.
        return editor && editor->seedBugForm() ? editor->seedBugForm()->ID() : -1;
    }

    // Holds the shown hierarchy. Tests that loop reset it between cases, so that two windows do
    // not stand at once.
    std::shared_ptr<orvo::Window> window_;
    std::shared_ptr<orvo::SplitViewController> split_;
    // Like split_, this keeps its controller alive after window_ is reset, until the next showList
    // replaces it.
    std::shared_ptr<orvo::NavigationController> master_;
    std::int64_t responseIDs_ = 900;
};

// Written out, unlike the send row's text, so these tests also pin the mailbox titles and their
// order.
const std::u16string kInbox = u"Inbox", kDrafts = u"Drafts", kSubmitted = u"Submitted",
                     kOutbox = u"Outbox";

TEST_F(ProjectListTest, EachProjectShowsItsMailboxesAndTheSendFeedbackRowByItsState) {
    // One project per case, with the section it should produce. A footer of nullopt means that
    // there must be no footer view, and sendRowTakesTaps is not looked at where the last row is a
    // mailbox.
    struct Case {
        const char* what;
        ProjectSetup setup;
        std::uint64_t outboxStage;  // a response in this stage; 0 for none
        bool hideSendRow;
        std::vector<std::u16string> rows;
        std::optional<std::u16string> footer;
        bool sendRowTakesTaps;
    };
    const std::u16string send = text("CREATE_FEEDBACK");
    // The first case is the norm and the others change one thing each. Closing the project or
    // having no active form removes the send row and explains it in a footer. A missing build
    // keeps the row but disables it, and the hidden row leaves no footer, since nothing about the
    // project needs explaining.
    const std::vector<Case> cases = {
        {"active with a form", {1}, 0, false, {kInbox, kDrafts, kSubmitted, send}, {}, true},
        {"closed",
         {2, "Closed"},
         0,
         false,
         {kInbox, kDrafts, kSubmitted},
         text("PROJECT_CLOSED_EXPLAIN"),
         false},
        {"no active form",
         {3, "Active", false, {"21A100"}, {{"Bug", false}}},
         0,
         false,
         {kInbox, kDrafts, kSubmitted},
         text("NO_BUGFORMS_EXPLAIN"),
         false},
        {"no build: the row shows but takes no taps",
         {4, "Active", false, {}},
         0,
         false,
         {kInbox, kDrafts, kSubmitted, send},
         {},
         false},
        {"an item in the outbox",
         {5},
         2,
         false,
         {kInbox, kDrafts, kSubmitted, kOutbox, send},
         {},
         true},
        {"a refused completion is still in the outbox",
         {6},
         5,
         false,
         {kInbox, kDrafts, kSubmitted, kOutbox, send},
         {},
         true},
        {"the send row hidden", {7}, 0, true, {kInbox, kDrafts, kSubmitted}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto user = data()->currentUser();
        // The cases share one logged-in user; without this the previous project would add a second
        // section and the section count would be wrong.
        user->setProjects({});
        auto project = addProject(c.setup);
        if (c.outboxStage) {
            addResponse(project, c.outboxStage);
        }
        // Written for each case, false included, so no case depends on what the one before it
        // stored.
        ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKHideSendFeedbackRowKey, c.hideSendRow),
                    orvo::testing::IsOk());
        auto list = showList();
        auto table = list->tableView();
        ASSERT_EQ(table->numberOfSections(), 1u);
        EXPECT_EQ(rows(*list, 0), c.rows);
        EXPECT_EQ(table->headerView(0)->textLabel()->text(), QVKTexts::utf16(*project->name()));
        auto footer = table->footerView(0);
        // A missing footer view becomes nullopt, so one comparison covers both the right text and
        // the absence of a footer.
        EXPECT_EQ(footer ? std::optional(footer->textLabel()->text()) : std::nullopt, c.footer);
        if (c.outboxStage) {
            // The outbox comes after the three fixed mailboxes, at row 3, and the case's single
            // response makes its count 1.
            EXPECT_EQ(table->cellForRow({0, 3})->detailTextLabel()->text(), u"1");
        }
        EXPECT_EQ(table->cellForRow({0, 0})->detailTextLabel()->text(), u"")
            << "an empty mailbox shows no count";
        const char* icons[] = {"orvo-inbox", "orvo-drafts", "orvo-sent", "orvo-outbox"};
        // Stops at the send row, which is no mailbox cell. The closed project has three rows
        // checked, the one with an outbox item four.
        for (std::size_t row = 0; row < c.rows.size() && c.rows[row] != send; ++row) {
            auto cell = std::dynamic_pointer_cast<QVKInboxCell>(table->cellForRow({0, row}));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "InboxCell");
            EXPECT_EQ(cell->icon().name, icons[row]);
            EXPECT_EQ(cell->tintColor(), MQVKConstants::tintColor());
        }
        auto last = table->cellForRow({0, c.rows.size() - 1});
        // Where the send row is absent, the last row is a mailbox and none of these checks apply
        // to it.
        if (c.rows.back() == send) {
            // The button trait is expected even while the row takes no taps; its interaction flag,
            // colour and selection style tell the two states apart.
            EXPECT_TRUE(last->accessibilityTraits() & orvo::kAccessibilityTraitButton);
            EXPECT_EQ(last->isUserInteractionEnabled(), c.sendRowTakesTaps);
            EXPECT_EQ(last->textLabel()->textColor() == MQVKConstants::tintColor(),
                      c.sendRowTakesTaps);
            EXPECT_EQ(last->selectionStyle(), c.sendRowTakesTaps
                                                  ? orvo::TableViewCellSelectionStyle::blue
                                                  : orvo::TableViewCellSelectionStyle::none);
            // The driver has to refuse a disabled row, so the tap's result is compared with the
            // flag. An accepted tap starts a transition, which is settled before the window goes.
            EXPECT_EQ(orvo::driver::tapRow(*table, {0, c.rows.size() - 1}).ok(),
                      c.sendRowTakesTaps);
            settle();
        }
        // The compose button stays whatever the send row does.
        auto compose = list->navigationItem().rightBarButtonItem();
        ASSERT_NE(compose, nullptr);
        EXPECT_EQ(compose->systemItem(), orvo::BarButtonItem::SystemItem::compose);
        // Compose follows the project and not the row: with the send row hidden by the default,
        // the button must still match canStartBugforms.
        EXPECT_EQ(compose->isEnabled(), project->canStartBugforms());
        EXPECT_TRUE(table->swipeActions({0, 0}).empty()) << "rows cannot be edited";
        // Takes this case's screen down and lets the queued work finish before the next case
        // changes the projects.
        window_.reset();
        orvo::runMainUntilIdle();
    }
}

TEST_F(ProjectListTest, ProjectsAreOrderedByStatusThenFormCountThenNewestFirst) {
    // Added in an order that differs from the expected one, so the result cannot come from
    // insertion. Project 12 leads with two forms, 13 and 11 tie on one and the higher id wins, and
    // 10 comes last because it is closed, though it too has an active form.
    addProject({10, "Closed"});
    addProject({11, "Active", false, {"1"}, {{"Bug", true}}});
    addProject({12, "Active", false, {"1"}, {{"Bug", true}, {"ER", true}}});
    addProject({13, "Active", false, {"1"}, {{"Bug", true}}});
    auto list = showList();
    std::vector<std::int64_t> order;
    for (const auto& project : list->sortedProjects()) {
        order.push_back(project->ID());
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{12, 13, 11, 10}));
    auto table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 4u);
    // The closed project's header sits in the last section, which ties the table to the order
    // sortedProjects gave.
    EXPECT_EQ(table->headerView(3)->textLabel()->text(), u"P10");
}

TEST_F(ProjectListTest, TheNewReportGoesStraightToTheEditorOnlyWhenThereIsNoRealChoice) {
    // A case expects the editor on a form, a sheet with these actions, or neither. Both results
    // are checked each time, so an editor opening where a sheet is due fails, and the other way
    // round.
    struct Case {
        const char* what;
        std::vector<ProjectSetup> projects;
        std::int64_t editorForm;           // the editor opens on this form; 0 for none
        std::vector<std::string> choices;  // else the sheet's actions
    };
    // The public and private pairs turn on the highest build. Projects 24 and 25 both reach 21A9,
    // so the private one's form 2550 opens at once; 28 and 29 stop at 21A1 and 21A2, so the picker
    // asks. With three projects, 33 is closed and 34 has no build, which leaves P32 alone, yet it
    // is still offered in a sheet. Two projects that cannot start leave a sheet with Cancel alone.
    const std::vector<Case> cases = {
        {"one private project with one form", {{20}}, formID(20, 0), {}},
        {"one public project with one form", {{21, "Active", true}}, formID(21, 0), {}},
        {"one project with two forms: the form picker by rank",
         {{22, "Active", true, {"1"}, {{"ER", true}, {"Bug", true}}}},
         0,
         {"Bug Report", "Enhancement Request", "Cancel"}},
        {"one project without active forms",
         {{23, "Active", false, {"1"}, {{"Bug", false}}}},
         0,
         {}},
        {"public and private with the same highest build: the private one",
         {{24, "Active", true, {"21A1", "21A9"}}, {25, "Active", false, {"21A9"}}},
         formID(25, 0),
         {}},
        {"public and private both without builds",
         {{26, "Active", true, {}}, {27, "Active", false, {}}},
         formID(27, 0),
         {}},
        {"public and private on different builds: the project picker",
         {{28, "Active", true, {"21A1"}}, {29, "Active", false, {"21A2"}}},
         0,
         {"P29", "P28", "Cancel"}},
        {"two public projects",
         {{30, "Active", true}, {31, "Active", true}},
         0,
         {"P31", "P30", "Cancel"}},
        {"three projects: only those that can start are offered",
         {{32, "Active", true}, {33, "Closed"}, {34, "Active", false, {}}},
         0,
         {"P32", "Cancel"}},
        {"two projects that cannot start",
         {{35, "Closed", true}, {36, "Closed", true}},
         0,
         {"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data()->currentUser()->setProjects({});
        for (const auto& setup : c.projects) {
            addProject(setup);
        }
        auto list = showList();
        // Called directly and without a sender, not through the compose button, so the choice is
        // tested even for projects with which the button might be disabled.
        list->createNewFeedback(nullptr);
        settle();
        EXPECT_EQ(editorForm(*list), c.editorForm);
        EXPECT_EQ(actionTitles(list->presentedViewController().get()), c.choices);
        EXPECT_EQ(list->pendingBugForm(), nullptr) << "handed to the editor or never chosen";
        window_.reset();
        orvo::runMainUntilIdle();
    }
}

TEST_F(ProjectListTest, PickersAnchorOnTheComposeButtonAndLeadToTheEditorOrBackToNothing) {
    // One public and one private project on different builds force the project picker, and the two
    // forms of 41 make a second picker follow once it is chosen.
    addProject({40, "Active", true, {"1"}});
    addProject({41, "Active", false, {"2"}, {{"Bug", true}, {"ER", true}}});
    auto list = showList();
    // Tapped through the driver, so the button's own action starts the flow, as the anchor checked
    // below requires.
    ASSERT_TRUE(orvo::driver::tap(*list->navigationItem().rightBarButtonItem()).ok());
    settle();
    auto sheet = std::dynamic_pointer_cast<orvo::AlertController>(list->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), orvo::AlertController::Style::actionSheet);
    EXPECT_EQ(sheet->title(), QVKTexts::localized("MULTIPLE_PROJECTS_PICK_ONE"));
    EXPECT_EQ(sheet->popoverAnchor().sourceView.lock(), master_->navigationBar());
    const orvo::Size bar = master_->navigationBar()->bounds().size;
    // The popover points at the last fifth of the navigation bar, where the compose button sits. A
    // bar 320 wide would give x 256 and width 64.
    EXPECT_EQ(sheet->popoverAnchor().sourceRect,
              orvo::Rect::make(bar.width - 0.2 * bar.width, 0, 0.2 * bar.width, bar.height));
    // A bar that was never laid out would make the expected rectangle empty too, and the
    // comparison above would prove little.
    EXPECT_GT(bar.width, 0);
    EXPECT_EQ(sheet->popoverAnchor().permittedArrowDirections, orvo::kPopoverArrowUp);
    EXPECT_EQ(sheet->view()->tintColor(), MQVKConstants::tintColor());

    ASSERT_TRUE(sheet->choose("P41").ok());  // two forms: the form picker follows
    settle();
    auto forms = std::dynamic_pointer_cast<orvo::AlertController>(list->presentedViewController());
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->title(), "");
    ASSERT_TRUE(forms->choose("Cancel").ok());
    settle();
    // Cancelling the second picker must not bring the first one back, and must leave no form
    // waiting that a later report could pick up.
    EXPECT_EQ(list->presentedViewController(), nullptr);
    EXPECT_EQ(list->pendingBugForm(), nullptr);

    // Enters the flow at the form picker, past the project choice. The front project is 41, as
    // both are active and it has more forms.
    list->beginBugForProject(list->sortedProjects().front(), nullptr);
    settle();
    forms = std::dynamic_pointer_cast<orvo::AlertController>(list->presentedViewController());
    ASSERT_NE(forms, nullptr);
    ASSERT_TRUE(forms->choose("Enhancement Request").ok());
    settle();
    // The sheet sorts forms by rank, but the ids follow the setup: the enhancement request is the
    // second form of 41, hence 4151.
    EXPECT_EQ(editorForm(*list), formID(41, 1));
    EXPECT_EQ(list->pendingBugForm(), nullptr);
}

TEST_F(ProjectListTest, TheOutboxRowComesAndGoesWithTheUploadStageAndTheSendRowMovesWithIt) {
    auto project = addProject({50});
    auto response = addResponse(project, 1);
    auto list = showList();
    auto table = list->tableView();
    EXPECT_EQ(rows(*list, 0).size(), 5u);
    // Stage 0 takes the response out of the outbox. The test does not reload the list itself, so
    // the change has to reach it through the data manager.
    data()->updateFormResponse(response, 0);
    settle();
    EXPECT_EQ(rows(*list, 0),
              (std::vector<std::u16string>{kInbox, kDrafts, kSubmitted, text("CREATE_FEEDBACK")}));
    // Row 3 was the outbox a moment ago. The tap shows that selection follows the new rows as
    // well: it must open the editor on form 5050 and not a mailbox.
    ASSERT_TRUE(orvo::driver::tapRow(*table, {0, 3}).ok()) << "the send row moved up";
    settle();
    EXPECT_EQ(editorForm(*list), formID(50, 0));
}

TEST_F(ProjectListTest, AMailboxRowOpensItsListAndEmptiesTheDetailPane) {
    addProject({60});
    auto list = showList();
    // Holding the old pane keeps it alive, so its address cannot be reused and the pointer
    // comparison at the end is sound.
    auto detailBefore = split_->viewControllers().back();
    EXPECT_NE(list->detailViewController(), nullptr);
    // Row 1 is Drafts, which must match inboxes()[1]: rows and mailboxes share their order.
    ASSERT_TRUE(orvo::driver::tapRow(*list->tableView(), {0, 1}).ok());
    settle();
    auto mailbox =
        std::dynamic_pointer_cast<QVKInboxItemsViewController>(master_->topViewController());
    ASSERT_NE(mailbox, nullptr);
    EXPECT_EQ(mailbox->inbox(), list->inboxes()[1]);
    EXPECT_EQ(mailbox->project()->ID(), 60);
    ASSERT_EQ(split_->viewControllers().size(), 2u);
    EXPECT_NE(split_->viewControllers().back(), detailBefore) << "a new empty pane";
}

TEST_F(ProjectListTest, HeadersWithCountsAndReloadsOnTextSizeChanges) {
    // One form is inactive, yet the header expects two: the count covers all forms, while the send
    // row needs just one that is active. The response at stage 0 counts as well, although it gives
    // no outbox row.
    auto project = addProject({70, "Active", false, {"1"}, {{"Bug", true}, {"ER", false}}});
    addResponse(project, 0);
    ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKShowFormsCountKey, true),
                orvo::testing::IsOk());
    auto list = showList();
    EXPECT_TRUE(list->showsFormsCount());
    EXPECT_EQ(list->tableView()->headerView(0)->textLabel()->text(),
              u"P70 \rBug Forms (2), Form Responses (1)");

    // Three mailboxes and the send row make four rows. The stored default alone must leave them;
    // the text-size change is what makes the list read it again and drop to three.
    ASSERT_THAT(orvo::UserDefaults::standard()->set(kQVKHideSendFeedbackRowKey, true),
                orvo::testing::IsOk());
    EXPECT_EQ(rows(*list, 0).size(), 4u) << "nothing reloads by itself";
    orvo::postContentSizeCategoryChange("large");
    settle();
    EXPECT_EQ(rows(*list, 0).size(), 3u);
}

TEST_F(ProjectListTest, TheCoverHidesTheTableUntilDataArrivesAndReturnsAfterALogOut) {
    // SetUp has logged in, so the test logs out before the list is made; the list then loads with
    // no projects to show.
    data()->didLogOut();
    auto list = showList();
    auto table = list->tableView();
    auto cover = list->loadingView();
    ASSERT_NE(cover, nullptr) << "no projects at load";
    EXPECT_FALSE(table->isUserInteractionEnabled());
    EXPECT_EQ(cover->frame(), table->bounds());
    // The last subview is drawn on top, so the cover lies over the cells as well as matching the
    // table's bounds.
    EXPECT_EQ(table->subviews().back(), cover);
    ASSERT_EQ(cover->subviews().size(), 1u);
    auto spinner = std::dynamic_pointer_cast<orvo::ActivityIndicatorView>(cover->subviews()[0]);
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->style(), orvo::ActivityIndicatorStyle::whiteLarge);
    EXPECT_EQ(spinner->center().x, cover->bounds().center().x);
    EXPECT_EQ(spinner->center().y,
              cover->bounds().center().y - master_->navigationBar()->frame().size.height)
        << "centred, raised by the navigation bar's height";
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(list->navigationItem().leftBarButtonItem()->accessibilityLabel(),
              text("PREFERENCES"));

    // A current user has to exist again before addProject can attach a project to one.
    ASSERT_TRUE(data()->didLogInWithUsername("tester", 42).ok());
    addProject({80});
    // The list learns of the new data through this notification; the cover must go and the table
    // take taps again without the list being rebuilt.
    data()->notificationCenter()->post(QVKLocalDataDidChangeNotification);
    settle();
    EXPECT_EQ(list->loadingView(), nullptr);
    EXPECT_TRUE(table->isUserInteractionEnabled());
    EXPECT_EQ(table->numberOfSections(), 1u);
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem()->isEnabled());

    // No notification is posted by hand this time: logging out has to be enough to bring the cover
    // back.
    data()->didLogOut();
    settle();
    EXPECT_NE(list->loadingView(), nullptr);
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(table->numberOfSections(), 1u) << "the old projects stay under the cover";
}

TEST_F(ProjectListTest, AMemoryWarningTurnsTheListedProjectsBackIntoFaults) {
    auto project = addProject({95});
    auto list = showList();
    // Checked first, because a project that was a fault from the start would make the check after
    // the warning meaningless.
    ASSERT_FALSE(project->isFault());
    orvo::postMemoryWarning();
    settle();
    EXPECT_TRUE(project->isFault());
    EXPECT_EQ(rows(*list, 0).size(), 4u) << "the rows stay; the project is read again on use";
}

TEST_F(ProjectListTest, TheSettingsButtonPresentsThePreferences) {
    addProject({90});
    auto list = showList();
    // The left button opens the preferences, the right one composes; both belong to the list's own
    // navigation item.
    auto settings = list->navigationItem().leftBarButtonItem();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->style(), orvo::BarButtonItem::Style::plain);
    EXPECT_NE(settings->image(), nullptr) << "the gear is what a person sees and taps";
    ASSERT_TRUE(orvo::driver::tap(*settings).ok());
    settle();
    auto shown = list->presentedViewController();
    ASSERT_NE(shown, nullptr);
    // The scene's identifier in the layout is compared, not a class, so this holds whichever
    // controller type the scene uses.
    EXPECT_EQ(orvo::Storyboard::sceneOf(*shown), "QVKSettingsStack");
}

TEST(TableViewControlerTest, TheBaseReloadIsAProgrammingFault) {
    // In this style googletest runs the test binary again for the child process instead of going
    // on from a bare fork, which suits a process that may have other threads. The flag returns to
    // its old value after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child alone, so the object is made and ends there while the test
    // process goes on. No fixture is used, as this needs neither a login nor a window.
    EXPECT_DEATH(QVKTableViewControler().reloadView(), "Subclasses must override reloadView");
}

}  // namespace
