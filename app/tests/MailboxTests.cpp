// The mailbox lists: the outbox row's stage table and progress pie, the lists' deferred reloads,
// swipe actions and deletions (one, several, refused by the portal), the outbox's taps, and the
// progress of a real upload to the local upload service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/MQVKSummaryViewController.h"
#include "app/QVKEmptyViewController.h"
#include "app/QVKInboxItemCell.h"
#include "app/QVKInboxItemsViewController.h"
#include "app/QVKOutboxItemCell.h"
#include "app/QVKRadialProgressView.h"
#include "app/QVKTexts.h"
#include "app/tests/AppTestbed.h"
#include "app/tests/ResponseSummaryFixture.h"
#include "model/entities/QVKAnnouncement.h"
#include "model/entities/QVKUploadTask.h"
#include "model/mailboxes/QVKCombinedInbox.h"
#include "model/mailboxes/QVKDraftsInbox.h"
#include "model/mailboxes/QVKOutbox.h"
#include "model/mailboxes/QVKSubmittedInbox.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/net/UploadTask.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/DisplayTree.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"
#include "sync/QVKAttachmentCollector.h"
#include "sync/QVKData.h"
#include "sync/QVKHTTPClient.h"
#include "sync/QVKNetworkActivityIndicator.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using orvo::IndexPath;

// The label colours are compared for exact equality with these two: opaque black for the ordinary
// stages and opaque red for the failed ones.
constexpr orvo::Color kDark{0, 0, 0, 1};
constexpr orvo::Color kRed{1, 0, 0, 1};

// Tests the row alone, without the app or a list: a prototype cell is bound straight to response
// objects from a small store of its own.
class OutboxCellTest : public ::testing::Test {
protected:
    OutboxCellTest() {
        // Members are initialised before this body runs, so cell_ and the store exist before the
        // bundle is set. The texts compared in these tests are looked up later. The destructor
        // clears the bundle, which is shared by the whole process.
        orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR));
    }
    ~OutboxCellTest() override { orvo::Bundle::setMain(nullptr); }

    std::shared_ptr<QVKOutboxItemCell> cell_ =
        QVKInboxItemCell::makePrototype<QVKOutboxItemCell>(kQVKOutboxItemCellIdentifier);
    // Must stay above objects_, whose initialiser takes this store's context.
    SummaryStore store_;
    SummaryObjects objects_{store_.context()};
};

// One cell is bound to six responses in turn, so each stage must also undo what the one before it
// left: stage 4 has to turn the red of stage 3 back to dark and hide its pie. The ids run from 100
// to 105, one for each stage.
TEST_F(OutboxCellTest, EachStageShowsItsTextColourAndPie) {
    struct Case {
        std::uint64_t stage;
        const char* key;
        orvo::Color colour;
        bool pie;
    };
    const Case cases[] = {
        {0, "OUTBOX_READY_TO_UPLOAD", kDark, false},
        {1, "OUTBOX_READY_TO_UPLOAD", kDark, false},
        {2, "OUTBOX_UPLOADING", kDark, true},
        {3, "OUTBOX_FAILED", kRed, true},
        {4, "OUTBOX_READY_FOR_COMPLETE", kDark, false},
        {5, "OUTBOX_SUBMISSION_FAILED", kRed, false},
    };
    for (const auto& c : cases) {
        cell_->setObservedResponse(
            objects_.response(100 + static_cast<std::int64_t>(c.stage), c.stage));
        const std::string text = QVKTexts::localized(c.key);
        // If a lookup gave back the key for lack of a text, the label could show that same key and
        // the next comparison would still pass. This check rules that out.
        EXPECT_NE(text, c.key) << "no text for " << c.key;
        EXPECT_EQ(orvo::toUtf8(cell_->areaLabel()->text()), text) << c.stage;
        EXPECT_EQ(cell_->areaLabel()->textColor(), c.colour) << c.stage;
        EXPECT_EQ(cell_->progressView()->isHidden(), !c.pie) << c.stage;
    }
    EXPECT_FALSE(cell_->titleLabel()->translatesAutoresizingMaskIntoConstraints());
    EXPECT_FALSE(cell_->areaLabel()->translatesAutoresizingMaskIntoConstraints());
}

// Covers both objects the row listens to, the response and its upload task. The task is attached
// after binding, so the row has to start following it when the response's uploadTask changes.
TEST_F(OutboxCellTest, TheRowFollowsItsResponsesStageAndUploadUntilBoundToAnother) {
    auto response = objects_.response(11, 1);
    cell_->setObservedResponse(response);
    EXPECT_EQ(cell_->progressView()->progress(), 0);  // no upload task yet
    response->setLocalSubmissionStage(2);
    EXPECT_EQ(orvo::toUtf8(cell_->areaLabel()->text()), QVKTexts::localized("OUTBOX_UPLOADING"));

    auto task =
        std::dynamic_pointer_cast<QVKUploadTask>(store_.context().insertObject("UploadTask"));
    ASSERT_NE(task, nullptr);
    task->setBytesToUpload(0);
    response->setUploadTask(task);
    EXPECT_EQ(cell_->progressView()->progress(), 0);  // nothing to upload: no division
    task->setBytesUploaded(50);
    // The uploaded count is set first and the total last, so both numbers are in place at the
    // final change: 50 / 200 = 0.25.
    task->setBytesToUpload(200);
    EXPECT_FLOAT_EQ(cell_->progressView()->progress(), 0.25f);
    // 300 of 200 bytes would be 1.5, which the pie must show as a full circle.
    task->setBytesUploaded(300);
    task->setBytesToUpload(200);
    EXPECT_EQ(cell_->progressView()->progress(), 1);  // clamped

    auto other = objects_.response(12, 3);
    cell_->setObservedResponse(other);
    EXPECT_EQ(cell_->observedResponse(), other);
    // Were the old response still followed, the label would switch to the stage 5 text. It has to
    // keep the text of stage 3, which belongs to the response bound last.
    response->setLocalSubmissionStage(5);  // the old response is no longer followed
    // With the old task still followed this would show 300 / 400 = 0.75. The new response has no
    // upload task, so the expected progress is 0.
    task->setBytesToUpload(400);
    EXPECT_EQ(orvo::toUtf8(cell_->areaLabel()->text()), QVKTexts::localized("OUTBOX_FAILED"));
    EXPECT_EQ(cell_->progressView()->progress(), 0);
}

// The expected words are spelled out here instead of being looked up, so a lookup that merely
// returned its key would fail.
TEST_F(OutboxCellTest, AReportWithoutTitleOrAreaShowsTheAppsTextsNotTheirKeys) {
    auto response = objects_.response(7);
    EXPECT_EQ(response->itemTitle(), "Untitled Feedback");
    EXPECT_EQ(response->itemSubtitle(), "General");
}

// NaN is listed because every ordering comparison with it is false, so a plain clamp would let it
// through. It has to end as 0, while infinity ends as 1.
TEST(RadialProgress, KeepsItsProgressWithinZeroAndOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float set;
        float kept;
    } cases[] = {{0.5f, 0.5f},
                 {1.5f, 1},
                 {1, 1},
                 {0, 0},
                 {-0.2f, 0},
                 {nan, 0},
                 {std::numeric_limits<float>::infinity(), 1}};
    QVKRadialProgressView pie(orvo::Rect::make(0, 0, 22, 22));
    for (const auto& c : cases) {
        pie.setProgress(c.set);
        EXPECT_EQ(pie.progress(), c.kept) << c.set;
    }
    // The circle's side is the shorter edge less a margin of 1 on both sides: 30 - 2 = 28. It is
    // centred in the frame's own coordinates, x = (40 - 28) / 2 = 6 and y = (30 - 28) / 2 = 1, so
    // the frame's origin of 5, 5 plays no part.
    EXPECT_EQ(QVKRadialProgressView::circleRectForFrame(orvo::Rect::make(5, 5, 40, 30)),
              orvo::Rect::make(6, 1, 28, 28));
}

// Checks the recorded drawing operations instead of pixels. The 22 by 22 frame gives a circle of
// 20 by 20 at 1, 1, and from that come the centre 11 and the radius 10 expected of the arc.
TEST(RadialProgress, DrawsTheOutlineAndAWedgeFromTwelveOClockClockwise) {
    QVKRadialProgressView pie(orvo::Rect::make(0, 0, 22, 22));
    pie.setTintColor(orvo::Color{0.5, 0.2, 0.8, 1});
    pie.setProgress(1);
    // The setters leave the view marked for redrawing, and display() clears the mark.
    EXPECT_TRUE(pie.needsDisplay());
    const auto full = pie.display();
    EXPECT_FALSE(pie.needsDisplay());
    ASSERT_GE(full.operations().size(), 2u);
    // Moving the origin down by the height and then negating y turns the axis upwards: y = 0 lands
    // on the bottom edge and y = 22 on the top. Only with this flip does the angle pi / 2 point at
    // twelve o'clock.
    EXPECT_EQ(full.operations()[0], (orvo::DrawOperation{"translate", {0, 22}}));
    EXPECT_EQ(full.operations()[1], (orvo::DrawOperation{"scale", {1, -1}}));
    EXPECT_EQ(full.operationsNamed("fillColor")[0].values, (std::vector<double>{0.5, 0.2, 0.8, 1}));
    EXPECT_EQ(full.operationsNamed("strokeEllipse")[0].values, (std::vector<double>{1, 1, 20, 20}));
    const auto arcs = full.operationsNamed("addArc");
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].values[0], 11);
    EXPECT_EQ(arcs[0].values[2], 10);
    EXPECT_DOUBLE_EQ(arcs[0].values[3], std::numbers::pi / 2);
    // At full progress the end angle lies one whole turn below the start: 90 degrees down to -270.
    // The angles have to decrease, since the flipped axis makes decreasing angles run clockwise.
    EXPECT_DOUBLE_EQ(arcs[0].values[4], std::numbers::pi / 2 - 2 * std::numbers::pi);
    EXPECT_EQ(arcs[0].values[5], 1);  // clockwise: decreasing angles
    EXPECT_EQ(full.operationsNamed("fillPath").size(), 1u);

    // All three values are kept as 0, so the outline is still drawn but no wedge. An arc of no
    // extent must not be added at all, hence the check on addArc as well as on fillPath.
    for (float none : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        pie.setProgress(none);
        const auto empty = pie.display();
        EXPECT_EQ(empty.operationsNamed("strokeEllipse").size(), 1u);
        EXPECT_TRUE(empty.operationsNamed("fillPath").empty()) << none;
        EXPECT_TRUE(empty.operationsNamed("addArc").empty()) << none;
    }
    // A 2 by 2 frame leaves 2 - 2 = 0 for the circle once the margins are taken off. Nothing may
    // be drawn then, not even the outline or the flip, although the progress is above zero.
    QVKRadialProgressView tiny(orvo::Rect::make(0, 0, 2, 2));
    tiny.setProgress(0.5f);
    EXPECT_TRUE(tiny.display().operations().empty());
}

// A list of one mailbox kind in a navigation stack on screen.
class MailboxListFixture {
public:
    // The inbox and the project are set before the list goes on screen, so its first load already
    // has both. Each call builds a new list, stack and window in place of the former ones;
    // references taken from an earlier list should not be used after it.
    void show(std::shared_ptr<QVKInbox> inbox, std::shared_ptr<QVKProject> project) {
        list = std::make_shared<QVKInboxItemsViewController>();
        list->setInbox(std::move(inbox));
        list->setProject(std::move(project));
        stack = std::make_shared<orvo::NavigationController>();
        stack->setViewControllers({list});
        window = orvo::Window::make();
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
        stack->viewWillAppear(false);  // the window's root hears its appearance from its owner
        stack->viewDidAppear(false);
        orvo::runMainUntilIdle();
    }
    std::size_t rows() { return list->tableView()->numberOfRows(0); }
    // Gives an empty string when the row has no cell of the expected kind, so a wrong row shows up
    // as a failed comparison instead of a crash.
    std::string titleOfRow(std::size_t row) {
        auto cell =
            std::dynamic_pointer_cast<QVKInboxItemCell>(list->tableView()->cellForRow({0, row}));
        return cell ? orvo::toUtf8(cell->titleLabel()->text()) : "";
    }

    std::shared_ptr<QVKInboxItemsViewController> list;
    std::shared_ptr<orvo::NavigationController> stack;
    std::shared_ptr<orvo::Window> window;
};

// The objects are made in the shared main-queue context, the same one the app's lists work with.
// Once saved they reach the mailboxes without a portal or a login.
class MailboxListTest : public apptest::AppTest, public MailboxListFixture {
protected:
    MailboxListTest() : objects_(*QVKData::sharedInstance()->mainQueueContext()) {}
    ~MailboxListTest() override {
        // Network activity is counted in static state. Ending all of it here keeps a test that
        // stopped halfway from leaving the next one in the middle of a burst.
        QVKNetworkActivityIndicator::endAllActivity();
        orvo::runMainUntilIdle();
    }
    // Mailboxes list what the store holds: the new objects are saved first.
    static void post(const char* name) {
        // Saving before posting matters: a list that reloads on the notification would otherwise
        // not find the objects just made. The main queue is then drained, so any reload has
        // happened by the time post() returns.
        save();
        QVKData::sharedInstance()->notificationCenter()->post(name);
        orvo::runMainUntilIdle();
    }
    static void save() {
        ASSERT_THAT(QVKData::sharedInstance()->saveToStore(), orvo::testing::IsOk());
    }

    SummaryObjects objects_;
};

// Follows the debt a list keeps in needsUpdate(): a data change during editing sets it, and either
// an upload status change or the end of editing pays it. The toolbar is visible just while editing
// lasts.
TEST_F(MailboxListTest, ADataChangeWaitsWhileEditingButAStageChangeReloadsAtOnce) {
    objects_.response(11);
    objects_.response(12);
    save();
    show(std::make_shared<QVKDraftsInbox>(), objects_.project);
    ASSERT_EQ(rows(), 2u);
    EXPECT_EQ(list->navigationItem().title(), orvo::toUtf16(QVKTexts::localized("DRAFTS_INBOX")));
    EXPECT_EQ(list->navigationItem().rightBarButtonItem(), list->editButtonItem());
    EXPECT_TRUE(stack->isToolbarHidden());

    list->setEditing(true, true);
    EXPECT_FALSE(stack->isToolbarHidden());
    objects_.response(13);
    // The store now holds three drafts while the table still shows two. Reloading at this point
    // would disturb the rows the participant is selecting, so the change is only noted.
    post(QVKLocalDataDidChangeNotification);
    EXPECT_EQ(rows(), 2u);
    EXPECT_TRUE(list->needsUpdate());
    // No new object is needed: the reload picks up response 13, owed since the previous
    // notification, and clears the debt.
    post(QVKFormResponseUploadStatusChangeNotification);
    EXPECT_EQ(rows(), 3u);
    EXPECT_FALSE(list->needsUpdate());

    objects_.response(14);
    post(QVKLocalDataDidChangeNotification);
    EXPECT_EQ(rows(), 3u);
    list->setEditing(false, true);  // the owed reload happens as editing ends
    EXPECT_EQ(rows(), 4u);
    EXPECT_TRUE(stack->isToolbarHidden());
    // Newest first: the response made last has the latest date.
    EXPECT_EQ(titleOfRow(0), list->sortedInboxItems()[0]->itemTitle());
    EXPECT_EQ(list->sortedInboxItems()[0]->ID(), 14);
}

// Two lists hear the same notifications, so the difference between the mailbox kinds shows side by
// side. Both keep their rows during the burst; at its end the drafts list catches up while the
// submitted list still owes its reload.
TEST_F(MailboxListTest, DuringNetworkActivityTheDraftsWaitForTheBurstsEndAndOtherKindsLonger) {
    objects_.response(11);
    objects_.response(21, 0, true)->setFeedbackID(900);  // a submitted one
    save();
    show(std::make_shared<QVKDraftsInbox>(), objects_.project);
    // A second fixture with its own stack and window, so that both lists are alive and listening
    // at the same time.
    MailboxListFixture submitted;
    submitted.show(std::make_shared<QVKSubmittedInbox>(), objects_.project);
    const std::size_t drafts = rows();
    const std::size_t sent = submitted.rows();

    // The activity has to be running before the new objects are announced, otherwise the lists
    // would treat the change as an ordinary one and reload.
    QVKNetworkActivityIndicator::startActivity();
    orvo::runMainUntilIdle();
    objects_.response(12);
    objects_.response(22, 0, true)->setFeedbackID(901);
    post(QVKLocalDataDidChangeNotification);
    EXPECT_EQ(rows(), drafts);
    EXPECT_EQ(submitted.rows(), sent);
    QVKNetworkActivityIndicator::endActivity();
    orvo::runMainUntilIdle();
    // Just one more row, for draft 12. Response 22 was saved in the same step but counts as
    // submitted, so it does not belong in this list.
    EXPECT_EQ(rows(), drafts + 1);  // the drafts list reloads as the burst ends
    EXPECT_EQ(submitted.rows(), sent);
    EXPECT_TRUE(submitted.list->needsUpdate());
}

// Gives each of the four mailbox kinds at least one item, then asks its list what a swipe offers.
// Afterwards the outbox is shown again to carry out its swipe on an item that is already
// completed.
TEST_F(MailboxListTest, OnlyDraftsAndTheOutboxOfferASwipeAndOnlyOpenResponsesLeave) {
    objects_.response(11);
    auto finishing = objects_.response(12, 4, true);     // completed, in the outbox
    objects_.response(13, 0, true)->setFeedbackID(900);  // submitted
    auto news = objects_.insert<QVKAnnouncement>(41);    // in the combined inbox
    news->setTitle("News");
    news->setBody("<p>News</p>");
    news->setCreatedAt(orvo::Date(1700000000));
    news->setProject(objects_.project);
    save();
    // An empty titles list means that the row offers no swipe; it also decides what canEditRow has
    // to answer.
    struct Case {
        std::shared_ptr<QVKInbox> inbox;
        std::vector<std::u16string> titles;
        orvo::SwipeAction::Style style;
    };
    const Case cases[] = {
        {std::make_shared<QVKDraftsInbox>(),
         {orvo::toUtf16(QVKTexts::localized("Delete"))},
         orvo::SwipeAction::Style::destructive},
        {std::make_shared<QVKOutbox>(), {u"Stop"}, orvo::SwipeAction::Style::normal},
        {std::make_shared<QVKSubmittedInbox>(), {}, orvo::SwipeAction::Style::normal},
        {std::make_shared<QVKCombinedInbox>(), {}, orvo::SwipeAction::Style::normal},
    };
    for (const auto& c : cases) {
        show(c.inbox, objects_.project);
        // Row 0 is queried next, so each mailbox must hold something. The check also shows that an
        // absent swipe is due to the mailbox kind and not to an empty list.
        ASSERT_GT(rows(), 0u) << c.inbox->type();
        EXPECT_EQ(list->tableView()->dataSource()->canEditRow(*list->tableView(), {0, 0}),
                  !c.titles.empty());
        const auto actions = list->tableView()->swipeActions({0, 0});
        std::vector<std::u16string> titles;
        for (const auto& action : actions) {
            titles.push_back(action.title);
            // Compared only for actions that exist, so the style given for the two mailboxes
            // without a swipe has no effect.
            EXPECT_EQ(action.style, c.style);
        }
        EXPECT_EQ(titles, c.titles) << c.inbox->type();
    }
    // The outbox's only item is completed: "Stop" leaves it in the list.
    show(std::make_shared<QVKOutbox>(), objects_.project);
    ASSERT_EQ(rows(), 1u);
    // The driver reports success because the action exists and runs. The item stays all the same,
    // as stage 4 means its submission is already past the point of being stopped.
    ASSERT_TRUE(orvo::driver::swipe(*list->tableView(), {0, 0}, u"Stop").ok());
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(list->sortedInboxItems()[0]->ID(), finishing->ID());
}

// With the local portal: deletions and the outbox's taps.
class MailboxPortalTest : public apptest::LoggedInAppTest, public MailboxListFixture {
protected:
    // The order matters: the login needs the flow on screen, projects can be fetched only after
    // the login, and the details need a project. Each step waits for the one before it, so tests
    // start with the project and its bug form in the store.
    void SetUp() override {
        ASSERT_TRUE(loop().launch(false).ok());
        // Alerts go over the login flow once it is on screen.
        apptest::await([] { return presented() && !presented()->isInTransition(); });
        ASSERT_TRUE(logIn());
        QVKData::sharedInstance()->refreshProjects();
        apptest::await([] { return project() != nullptr; });
        settle();
        // The project's details bring its bug form, which the drafts are made from.
        bool detailed = false;
        // The callback writes to a local variable of this method, so the wait below has to follow
        // in the same scope.
        QVKData::sharedInstance()->refreshProjectDetailsForProject(
            project(), [&](const auto&, const auto&) { detailed = true; });
        apptest::await([&] { return detailed; });
        settle();
    }
    static std::shared_ptr<QVKProject> project() {
        return std::dynamic_pointer_cast<QVKProject>(QVKData::sharedInstance()->fetchEntity(
            "Project", orvo::testing::LocalProgramme::kProject));
    }
    // A draft the portal knows.
    static std::shared_ptr<QVKFormResponse> draft() {
        // The form comes from the project details loaded in SetUp(). The draft itself is made
        // asynchronously, which the wait turns into a plain call. It gets its project and is saved
        // before it is returned, because the lists show only what is stored for their project.
        auto form = std::dynamic_pointer_cast<QVKBugForm>(QVKData::sharedInstance()->fetchEntity(
            "BugForm", orvo::testing::LocalProgramme::kBugForm));
        EXPECT_NE(form, nullptr);
        std::shared_ptr<QVKFormResponse> made;
        bool done = false;
        QVKData::sharedInstance()->newFormResponseForBugForm(form, [&](const auto& r, const auto&) {
            made = r;
            done = true;
        });
        apptest::await([&] { return done; });
        if (made) {
            made->setProject(project());
            EXPECT_THAT(QVKData::sharedInstance()->saveToStore(), orvo::testing::IsOk());
        }
        return made;
    }
    // Counts the DELETE requests the portal has received since it started, whatever their path.
    // The comparison adds 1 or 0 for each request.
    std::size_t deletes() {
        std::size_t count = 0;
        for (const auto& request : programme_.portal().requests()) {
            count += request.method == "DELETE";
        }
        return count;
    }
    // Walks from the root to the last controller in the chain of presentations, since an alert may
    // stand on top of another presented screen. Null means that the topmost one is not an alert.
    std::shared_ptr<orvo::AlertController> shownAlert() {
        std::shared_ptr<orvo::ViewController> top = root();
        while (top && top->presentedViewController()) {
            top = top->presentedViewController();
        }
        return std::dynamic_pointer_cast<orvo::AlertController>(top);
    }
    bool stored(std::int64_t id) {
        return QVKData::sharedInstance()->fetchEntity("FormResponse", id) != nullptr;
    }
};

// The list removes the row first and the portal is told afterwards. The row count is therefore
// checked twice: straight after the swipe, and again once everything has settled, when a reload
// could have brought the row back.
TEST_F(MailboxPortalTest, ASwipedDraftLeavesAtOnceAndIsDeletedOnThePortal) {
    auto first = draft();
    auto second = draft();
    ASSERT_TRUE(first && second);
    show(std::make_shared<QVKDraftsInbox>(), project());
    ASSERT_EQ(rows(), 2u);
    // Read before the swipe, because afterwards row 0 is the other draft.
    const std::int64_t gone = list->sortedInboxItems()[0]->ID();
    ASSERT_TRUE(orvo::driver::swipe(*list->tableView(), {0, 0},
                                    orvo::toUtf16(QVKTexts::localized("Delete")))
                    .ok());
    EXPECT_EQ(rows(), 1u);
    apptest::await([&] { return !stored(gone); });
    settle();
    EXPECT_EQ(deletes(), 1u);
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(shownAlert(), nullptr);
}

// Selects the first and the last of three rows, so the one that stays lies between them. Deleting
// by shifting row numbers would then hit the wrong draft, which the id check at the end would
// reveal.
TEST_F(MailboxPortalTest, SeveralSelectedDraftsLeaveInOneGoAndEditingEnds) {
    auto a = draft();
    auto b = draft();
    auto c = draft();
    ASSERT_TRUE(a && b && c);
    show(std::make_shared<QVKDraftsInbox>(), project());
    ASSERT_EQ(rows(), 3u);
    ASSERT_TRUE(orvo::driver::tap(*list->editButtonItem()).ok());
    ASSERT_TRUE(list->isEditing());
    const auto trash = list->destructiveBarButtonItem();
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->systemItem(), orvo::BarButtonItem::SystemItem::trash);
    // The trash item stays disabled until at least one row is selected, so it cannot be tapped
    // with nothing to delete.
    EXPECT_FALSE(trash->isEnabled());
    ASSERT_TRUE(orvo::driver::selectRows(*list->tableView(), {{0, 0}, {0, 2}}).ok());
    EXPECT_TRUE(trash->isEnabled());
    const std::int64_t kept = list->sortedInboxItems()[1]->ID();
    ASSERT_TRUE(orvo::driver::tap(*trash).ok());
    EXPECT_EQ(rows(), 1u);
    EXPECT_FALSE(list->isEditing());
    EXPECT_TRUE(stack->isToolbarHidden());
    // One tap, but the portal receives a separate DELETE for each draft. The rows are counted
    // again after both have arrived.
    apptest::await([&] { return deletes() == 2; });
    settle();
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(list->sortedInboxItems()[0]->ID(), kept);
}

// The draft exists only in the local store, so the portal has nothing to delete and refuses. The
// row goes 1, 0, 1: shown, removed at the swipe, and back when the refusal arrives, with the
// response still stored.
TEST_F(MailboxPortalTest, ADeletionThePortalRefusesBringsTheRowBackAndSaysSo) {
    SummaryObjects local(*QVKData::sharedInstance()->mainQueueContext(), 71, 31);
    auto onlyHere = local.response(-40);  // the portal never heard of it
    ASSERT_THAT(QVKData::sharedInstance()->saveToStore(), orvo::testing::IsOk());
    show(std::make_shared<QVKDraftsInbox>(), local.project);
    ASSERT_EQ(rows(), 1u);
    ASSERT_TRUE(orvo::driver::swipe(*list->tableView(), {0, 0},
                                    orvo::toUtf16(QVKTexts::localized("Delete")))
                    .ok());
    // Checked before anything is awaited: at this moment the refusal has not been handled yet.
    EXPECT_EQ(rows(), 0u);
    apptest::await([&] { return shownAlert() != nullptr; });
    auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QVKTexts::localized("DELETE_FAILED_TITLE"));
    EXPECT_EQ(rows(), 1u);
    EXPECT_TRUE(stored(onlyHere->ID()));
}

// Taps two outbox items in different stages. Only the one whose resume is under way may be marked
// as resuming, and the mark has to go once the resume is over, or the item could not be tapped
// again.
TEST_F(MailboxPortalTest, OnlyARunningResumeHoldsAnOutboxItemAgainstFurtherTaps) {
    auto failed = draft();
    auto finishing = draft();
    ASSERT_TRUE(failed && finishing);
    failed->setLocalSubmissionStage(3);  // no upload record: a resume sends the marker
    finishing->setLocalSubmissionStage(4);
    ASSERT_THAT(QVKData::sharedInstance()->saveToStore(), orvo::testing::IsOk());
    show(std::make_shared<QVKOutbox>(), project());
    ASSERT_EQ(rows(), 2u);
    // Finds the row by id, because the order of the list is not fixed by the test and can change
    // with a reload. For an id that is not listed it returns the number of items, one past the
    // last row.
    const auto rowOf = [&](const std::shared_ptr<QVKFormResponse>& response) {
        const auto& items = list->sortedInboxItems();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row]->ID() == response->ID()) {
                return row;
            }
        }
        return items.size();
    };
    auto& table = *list->tableView();
    ASSERT_TRUE(orvo::driver::tapRow(table, {0, rowOf(finishing)}).ok());
    EXPECT_FALSE(list->isResuming(finishing));  // a tap in stage 4 holds nothing
    // The tap must not leave the row highlighted, even though it starts nothing that would clear
    // the selection later.
    EXPECT_FALSE(table.selectedRow().has_value());

    ASSERT_TRUE(orvo::driver::tapRow(table, {0, rowOf(failed)}).ok());
    EXPECT_TRUE(list->isResuming(failed));
    apptest::await([&] { return !list->isResuming(failed); });
    settle();
    // Now in stage 4 the finishing item is tapped again after a stage change: it resumes.
    auto again = std::dynamic_pointer_cast<QVKFormResponse>(
        QVKData::sharedInstance()->fetchEntity("FormResponse", finishing->ID()));
    ASSERT_NE(again, nullptr);
    // The stage is set back by hand to make the same item resumable, and the list is then told to
    // reload so that the tap meets the new stage.
    again->setLocalSubmissionStage(3);
    list->reloadView();
    ASSERT_TRUE(orvo::driver::tapRow(table, {0, rowOf(again)}).ok());
    EXPECT_TRUE(list->isResuming(again));
    ASSERT_TRUE(orvo::driver::tapRow(table, {0, rowOf(again)}).ok());  // ignored while it runs
    // Waits for the resume to finish, so that its requests do not run on into the teardown of the
    // servers.
    apptest::await([&] { return !list->isResuming(again); });
}

// Drives a real submission and watches the row while the bytes leave. The upload has to be large
// enough, and its answer late enough, for the polling to catch the row while it is still
// uploading.
TEST_F(MailboxPortalTest, AnOutboxRowShowsTheProgressOfARealUploadToTheUploadService) {
    auto response = draft();
    ASSERT_NE(response, nullptr);
    // Four megabytes that do not compress, so that the archive is sent in many pieces.
    orvo::Data noise(4 << 20);
    // A fixed starting value gives the same bytes on each run. It must not be zero: the shifts and
    // exclusive-ors below would keep zero at zero, and a file of zeros would compress to almost
    // nothing.
    std::uint32_t state = 2463534242u;
    for (auto& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The cast keeps the lowest 8 of the 32 bits; the full state is carried on to the next
        // byte.
        byte = static_cast<std::uint8_t>(state);
    }
    const auto file = folder_.path() / "noise.bin";
    ASSERT_THAT(orvo::Files::writeAtomically(file, noise), IsOk());
    auto collector = QVKAttachmentCollector::init();
    collector->addFiles({orvo::Url::fileUrl(file.string())});
    // The service holds its answer a moment after the body has arrived, so the row stays in the
    // uploading stage with all its bytes sent.
    programme_.uploadService().failNext(
        orvo::testing::FakeUploadService::kSubmitPath, 1,
        orvo::testing::ServerFault::delayedBy(std::chrono::milliseconds(1500)));
    // The list is shown while the outbox is still empty, so the row has to appear because of the
    // submission and not through a first load.
    show(std::make_shared<QVKOutbox>(), project());
    ASSERT_EQ(rows(), 0u);

    bool handedOver = false;
    QVKData::sharedInstance()->beginSubmissionForFormResponse(
        response, collector, [&](const auto&) { handedOver = true; });
    const std::string uploading = QVKTexts::localized("OUTBOX_UPLOADING");
    float shown = 0;
    bool sawUploading = false;
    // Called again and again while the main loop runs. Until the response enters the outbox there
    // is no row to look at, so it returns early. The cell is fetched anew each time, since a
    // reload may replace it.
    apptest::await([&] {
        if (rows() != 1) {
            return false;
        }
        auto cell =
            std::dynamic_pointer_cast<QVKOutboxItemCell>(list->tableView()->cellForRow({0, 0}));
        if (cell && orvo::toUtf8(cell->areaLabel()->text()) == uploading) {
            sawUploading = true;
            EXPECT_FALSE(cell->progressView()->isHidden());
            // Keeps the highest value seen, so a later reading cannot take back progress already
            // observed.
            shown = std::max(shown, cell->progressView()->progress());
        }
        // An exact comparison works here because the pie limits its progress to 1 and reaches that
        // value once all bytes are sent.
        return shown == 1;
    });
    // Tells a row that never showed the uploading text apart from one that did but stopped short
    // of the full circle.
    EXPECT_TRUE(sawUploading);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(programme_.uploadService().waitForUploads(1, std::chrono::seconds(20)));
    const auto uploads = programme_.uploadService().uploads();
    EXPECT_EQ(uploads[0].formResponseId, std::to_string(response->ID()));
    // 4 << 20 is 4194304, the size of the file alone. The archive has to be larger, since the
    // noise does not shrink and the archive adds its own structure, so the whole file must have
    // been sent.
    EXPECT_GT(uploads[0].size, std::int64_t{4} << 20);
    // Once the portal has the completion marker the response leaves the outbox.
    apptest::await([&] { return handedOver && rows() == 0; });
}

// The same on a tablet, whose wide screen shows the detail pane beside the list.
class MailboxPortalTabletTest : public MailboxPortalTest {
protected:
    // The device kind has to be chosen before the base class launches the app, because the split
    // view is laid out during the launch.
    void SetUp() override {
        useTablet();
        MailboxPortalTest::SetUp();
    }
};

// With a single column the item's page is pushed onto the same stack as the list. The way back is
// then taken through the display tree, as a person at the screen would do it, and not by popping
// the stack in code.
TEST_F(MailboxPortalTest, OnThePhoneATappedItemOpensAboveTheListAndBackReturnsToIt) {
    ASSERT_TRUE(draft() && draft());
    auto split = root();
    ASSERT_EQ(split->viewControllers().size(), 1u) << "one column on the phone";
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[0]);
    ASSERT_EQ(master->viewControllers().size(), 1u) << "the empty detail pane was dropped";
    auto made = orvo::Storyboard::of(*split)->instantiate("QVKInboxItems");
    ASSERT_TRUE(made.ok());
    auto drafts = std::dynamic_pointer_cast<QVKInboxItemsViewController>(*made);
    // Set before the push, so the list knows what to show when it appears.
    drafts->setInbox(std::make_shared<QVKDraftsInbox>());
    drafts->setProject(project());
    ASSERT_TRUE(master->push(drafts, false).ok());

    ASSERT_TRUE(orvo::driver::tapRow(*drafts->tableView(), {0, 1}).ok());
    settle();
    EXPECT_EQ(split->viewControllers().size(), 1u);
    auto page = std::dynamic_pointer_cast<MQVKSummaryViewController>(master->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->detailItem()->ID(), drafts->sortedInboxItems()[1]->ID());
    // The stack holds the master's own root, the drafts list and the opened page, in that order.
    ASSERT_EQ(master->viewControllers().size(), 3u);
    EXPECT_EQ(master->viewControllers()[1], drafts);

    // The screen shows a back button over the item, and taking it returns to the list.
    if (presented()) {  // the start-up screen the login left over the root
        ASSERT_TRUE(root()->dismiss(false).ok());
        settle();
    }
    orvo::DisplayTree tree;
    orvo::DisplayInput input(tree);
    std::optional<orvo::Value> back;
    // The pointers collected below refer into this value, so it has to stay alive and unchanged
    // while the search runs.
    const orvo::Value snapshot = tree.snapshot();
    std::vector<const orvo::Value*> pending{snapshot.find("tree")};
    // A depth-first search with its own stack of nodes. It stops at the first navigation bar that
    // offers a back button and copies that bar's navigation value into the input event.
    while (!pending.empty() && !back) {
        const orvo::Value* node = pending.back();
        pending.pop_back();
        const orvo::Value* bar = node->find("navigationBar");
        if (bar && bar->find("back")) {
            back = orvo::Dictionary{{"type", "back"}, {"navigation", *bar->find("navigation")}};
        }
        if (const orvo::Value* children = node->find("children")) {
            for (const auto& child : *children->array()) {
                pending.push_back(&child);
            }
        }
    }
    ASSERT_TRUE(back.has_value()) << "no back button on the screen";
    // Sends the event through the same input path as a touch on the screen, so the button's link
    // to its navigation stack is tested too.
    ASSERT_TRUE(input.apply(*back).ok());
    settle();
    EXPECT_EQ(master->topViewController(), drafts);
    EXPECT_EQ(split->viewControllers().size(), 1u);
}

// Here the list stays in the first column and the page opens in the second. The same row is opened
// and then deleted, so the pane would otherwise go on showing a response that no longer exists.
TEST_F(MailboxPortalTabletTest, ATappedItemOpensInTheDetailPaneAndDeletingItEmptiesThePane) {
    ASSERT_TRUE(draft() && draft());
    auto split = root();
    ASSERT_EQ(split->viewControllers().size(), 2u);
    auto made = orvo::Storyboard::of(*split)->instantiate("QVKInboxItems");
    ASSERT_TRUE(made.ok());
    auto drafts = std::dynamic_pointer_cast<QVKInboxItemsViewController>(*made);
    ASSERT_NE(drafts, nullptr);
    drafts->setInbox(std::make_shared<QVKDraftsInbox>());
    drafts->setProject(project());
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[0]);
    ASSERT_TRUE(master->push(drafts, false).ok());
    auto& table = *drafts->tableView();
    ASSERT_EQ(table.numberOfRows(0), 2u);

    ASSERT_TRUE(orvo::driver::tapRow(table, {0, 1}).ok());
    auto detail =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[1]);
    ASSERT_NE(detail, nullptr);
    auto page = std::dynamic_pointer_cast<MQVKSummaryViewController>(detail->rootViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->detailItem()->ID(), drafts->sortedInboxItems()[1]->ID());
    // The list remembers which row fills the pane; the deletion further down is of exactly this
    // row.
    EXPECT_EQ(drafts->currDetailIndexPath(), (IndexPath{0, 1}));
    EXPECT_TRUE(page->navigationItem().leftItemsSupplementBackButton());
    // Beside the back item, the split view's item that hides and shows the list's column.
    ASSERT_EQ(page->navigationItem().leftBarButtonItem(), split->displayModeButtonItem());
    // The first tap hides the list's column and the second brings it back. The list has to be
    // visible again before its row is swiped.
    ASSERT_TRUE(orvo::driver::tap(*page->navigationItem().leftBarButtonItem()).ok());
    EXPECT_EQ(split->preferredDisplayMode(), orvo::SplitViewController::DisplayMode::primaryHidden);
    ASSERT_TRUE(orvo::driver::tap(*split->displayModeButtonItem()).ok());
    EXPECT_EQ(split->preferredDisplayMode(), orvo::SplitViewController::DisplayMode::allVisible);

    ASSERT_TRUE(
        orvo::driver::swipe(table, {0, 1}, orvo::toUtf16(QVKTexts::localized("Delete"))).ok());
    // Read from the split view again, since the column may hold a different navigation controller
    // after the deletion.
    auto emptied =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[1]);
    ASSERT_NE(emptied, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<QVKEmptyViewController>(emptied->rootViewController()),
              nullptr);
    // Waits for the request to reach the portal, so the deletion is not still on its way when the
    // fixture is torn down.
    apptest::await([&] { return deletes() == 1; });
}

// Stops a submission at its most awkward moment, when the service has the whole upload but has not
// answered. Stage changes, task endings, files and portal requests are all recorded, to show that
// the cancellation comes first and the late answer changes nothing.
TEST_F(MailboxPortalTest, StoppingAnUploadingItemCancelsItsUploadBeforeTheResponseGoes) {
    auto response = draft();
    ASSERT_NE(response, nullptr);
    // Kept as a plain number, because the response is deleted during the test while its id is
    // still needed for the checks at the end.
    const std::int64_t id = response->ID();
    const auto file = folder_.path() / "log.txt";
    ASSERT_THAT(orvo::Files::writeAtomically(file, std::string(1 << 16, 'x')), IsOk());
    auto collector = QVKAttachmentCollector::init();
    collector->addFiles({orvo::Url::fileUrl(file.string())});
    // The service answers late, so the upload is still running when the participant stops it.
    programme_.uploadService().failNext(
        orvo::testing::FakeUploadService::kSubmitPath, 1,
        orvo::testing::ServerFault::delayedBy(std::chrono::milliseconds(1500)));
    show(std::make_shared<QVKOutbox>(), project());
    QVKData::sharedInstance()->beginSubmissionForFormResponse(response, collector,
                                                              [](const auto&) {});
    // Stage 2 is the uploading stage. Only from here on does the response have an upload task
    // whose archive and identifier can be read.
    apptest::await([&] { return rows() == 1 && response->localSubmissionStage() == 2; });
    ASSERT_NE(response->uploadTask(), nullptr);
    // Taken before the stop, as the task's record may be gone afterwards while the file's path is
    // still to be checked.
    const auto archive = response->uploadTask()->fileURL();
    ASSERT_TRUE(archive.has_value());
    ASSERT_TRUE(std::filesystem::exists(archive->path()));
    // The service has the whole upload and holds its answer.
    const auto submitted = [&] {
        const auto requests = programme_.uploadService().requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& request) {
            return request.path == orvo::testing::FakeUploadService::kSubmitPath;
        });
    };
    // Without this wait the stop could come before the request was sent, and the case of an answer
    // arriving after the cancellation would not be tested.
    ASSERT_TRUE(apptest::await([&] { return submitted() == 1; }));
    // How the stopped upload's task ends, as its session reports it.
    const std::uint64_t task =
        static_cast<std::uint64_t>(*response->uploadTask()->taskIdentifier());
    // Guards the list below, which the notification handlers fill and the test reads, possibly
    // from different threads.
    orvo::Mutex endsMutex;
    std::vector<std::string> ends;
    const auto recordEnd = [&](const orvo::Notification& notification) {
        const auto ended = std::static_pointer_cast<orvo::net::UploadTask>(notification.object);
        // Both notifications are shared by all uploads, so the ones for other tasks are filtered
        // out by identifier.
        if (ended && ended->taskIdentifier() == task) {
            orvo::MutexLock lock(endsMutex);
            ends.push_back(notification.name);
        }
    };
    const auto center = orvo::NotificationCenter::defaultCenter();
    const auto succeeded =
        center->addObserver(QVKUploadSucceededNotification, nullptr, nullptr, recordEnd);
    const auto failed =
        center->addObserver(QVKUploadFailedNotification, nullptr, nullptr, recordEnd);
    // Returns a copy made under the lock, so the caller can look at it while further notifications
    // arrive.
    const auto endsSeen = [&] {
        orvo::MutexLock lock(endsMutex);
        return ends;
    };
    std::vector<std::uint64_t> stages;  // the stages the response goes through from here on
    // Registered just before the swipe, so the earlier stages of the submission are not in the
    // list and the only entry expected is the return to 0.
    const auto stageToken = response->addObserver("localSubmissionStage", [&](auto&, const auto&) {
        stages.push_back(response->localSubmissionStage());
    });
    ASSERT_TRUE(orvo::driver::swipe(*list->tableView(), {0, 0}, u"Stop").ok());
    EXPECT_EQ(rows(), 0u);
    // The row is gone at once, but the rest takes time: the wait ends when the portal has received
    // the DELETE and the store no longer has the response.
    apptest::await([&] { return deletes() == 1 && !stored(id); });
    EXPECT_FALSE(std::filesystem::exists(archive->path()));  // the cancelled upload's archive
    // The upload was cancelled first: the response went back to stage 0 before it was deleted.
    EXPECT_EQ(stages, std::vector<std::uint64_t>{0});
    response->removeObserver(stageToken);
    // Past the service's late answer (it keeps the upload, then answers), the task has ended as
    // cancelled, once: the answer never reached the app, and nothing completes the stopped
    // submission: no completion marker is sent.
    ASSERT_TRUE(apptest::await([&] { return programme_.uploadService().uploads().size() == 1; }));
    // The service has kept the upload at this point. After the first ending is seen, settle()
    // leaves room for a second one, so the comparison with a single entry also excludes a later
    // success.
    ASSERT_TRUE(apptest::await([&] { return !endsSeen().empty(); }));
    settle();
    EXPECT_EQ(endsSeen(), std::vector<std::string>{QVKUploadFailedNotification});
    // The end of the path a completion marker would use for this response. For id 12 it would be
    // "/form_responses/12.json", 23 characters long.
    const std::string marker = "/form_responses/" + std::to_string(id) + ".json";
    for (const auto& request : programme_.portal().requests()) {
        // The path must begin with the forms prefix and end with the marker. The length is
        // compared before the subtraction, because sizes are unsigned and a shorter path would
        // wrap round to a huge offset.
        const bool isMarker =
            request.method == "PUT" && request.path.rfind("/zq/feedback/forms/", 0) == 0 &&
            request.path.size() >= marker.size() &&
            request.path.compare(request.path.size() - marker.size(), marker.size(), marker) == 0;
        EXPECT_FALSE(isMarker) << request.path;
    }
}

// The announcement is put straight into the local store as unread. Opening it on the tablet fills
// the detail pane and causes the acknowledgement, which has to reach the portal as well as the
// local object.
TEST_F(MailboxPortalTabletTest, AnUnreadAnnouncementOpenedFromTheInboxIsAcknowledged) {
    auto news = std::dynamic_pointer_cast<QVKAnnouncement>(
        QVKData::sharedInstance()->mainQueueContext()->insertObject("Announcement"));
    ASSERT_NE(news, nullptr);
    // The id the acknowledgement is expected to carry when it arrives at the portal.
    news->setRemoteID(77);
    news->setTitle("Maintenance tonight");
    news->setBody("<p>The portal is down from 22:00.</p>");
    news->setCreatedAt(orvo::Date(1700000000));
    news->setUnread(true);
    news->setProject(project());
    ASSERT_THAT(QVKData::sharedInstance()->saveToStore(), orvo::testing::IsOk());
    auto split = root();
    ASSERT_EQ(split->viewControllers().size(), 2u);
    auto made = orvo::Storyboard::of(*split)->instantiate("QVKInboxItems");
    ASSERT_TRUE(made.ok());
    auto inbox = std::dynamic_pointer_cast<QVKInboxItemsViewController>(*made);
    inbox->setInbox(std::make_shared<QVKCombinedInbox>());
    inbox->setProject(project());
    auto master =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[0]);
    ASSERT_TRUE(master->push(inbox, false).ok());
    auto& table = *inbox->tableView();
    // The combined inbox holds nothing but the announcement, so row 0 is known to be the right
    // one.
    ASSERT_EQ(table.numberOfRows(0), 1u);
    auto cell = std::dynamic_pointer_cast<QVKInboxItemCell>(table.cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    // The unread mark has to be visible before the tap, which shows that the row reflects the flag
    // set above.
    EXPECT_FALSE(cell->unreadImageView()->isHidden());
    EXPECT_EQ(cell->titleLabel()->text(), u"Maintenance tonight");

    ASSERT_TRUE(orvo::driver::tapRow(table, {0, 0}).ok());
    auto detail =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[1]);
    ASSERT_NE(detail, nullptr);
    auto page = std::dynamic_pointer_cast<MQVKSummaryViewController>(detail->rootViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->stackView(), nullptr);  // an announcement's page is web-only
    // The wait ends only when the portal has the acknowledgement for 77 and the local object is no
    // longer unread. The list is tested for emptiness first, since its first entry is read next.
    apptest::await([&] {
        const auto acks = programme_.portal().acknowledgements();
        return !acks.empty() && acks[0].id == 77 && !news->unread();
    });
}

}  // namespace
