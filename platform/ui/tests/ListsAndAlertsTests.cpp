// Table views (layout, reuse, the delegate's selection answers), alert views (order of the
// callbacks, the visible list) and undo managers (levels, redo, notifications).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Data source and delegate in one: two rows in the first section and one in the second. It counts
// the cells it got back from the table and lists the selections reported to it, which the test
// compares with its taps.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::size_t numberOfSections(TableView&) override { return 2; }
    std::size_t numberOfRowsInSection(TableView&, std::size_t section) override {
        return section == 0 ? 2 : 1;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath) override {
        // Null when the table has no spare cell under this identifier. The new cell is then made
        // with the same identifier, without which it could not be found for reuse later.
        auto cell = table.dequeueReusableCell("row");
        reused += cell != nullptr;
        return cell ? cell : TableViewCell::make(TableViewCellStyle::standard, "row");
    }
    std::optional<IndexPath> willSelectRow(TableView&, IndexPath path) override {
        if (path.section == 1) {
            return std::nullopt;  // the second section cannot be selected
        }
        return path;
    }
    void didSelectRow(TableView&, IndexPath path) override { selected.push_back(path); }

    int reused = 0;
    std::vector<IndexPath> selected;
};

using ListsAndAlertsTest = testing::UiTest;

TEST_F(ListsAndAlertsTest, TableLaysOutReusesAndSelectsAsTheDelegateAnswers) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect::make(0, 0, 320, 200), TableViewStyle::grouped);
    table->setDataSource(rows);
    table->setDelegate(rows);
    host().addSubview(table);  // entering the window loads it
    // Rows are 44 high and each section is preceded by 10 points: row 0 spans 10 to 54 and row 1
    // 54 to 98, so the second section's row begins at 98 + 10 = 108.
    EXPECT_EQ(table->cellForRow({0, 1})->frame(), Rect::make(0, 54, 320, 44));
    EXPECT_EQ(table->cellForRow({1, 0})->frame(), Rect::make(0, 108, 320, 44));
    EXPECT_EQ(table->cellForRow({1, 1}), nullptr);

    table->reloadData();
    // The first load found nothing to reuse and made three cells. All three rows end at 152,
    // within the table's 200 points, so the reload asks for three again and gets each one back.
    EXPECT_EQ(rows->reused, 3);

    ASSERT_TRUE(driver::tapRow(*table, {0, 1}).ok());
    EXPECT_TRUE(table->cellForRow({0, 1})->isHighlighted());
    // willSelectRow() answers nothing for the second section, so the tap fails and the earlier
    // selection stays in place.
    EXPECT_FALSE(driver::tapRow(*table, {1, 0}).ok());
    EXPECT_EQ(table->selectedRow(), (IndexPath{0, 1}));
    // A cell with style none can still be selected and reported to the delegate, but it does not
    // light up. Selecting it also clears the previously selected row.
    table->cellForRow({0, 0})->setSelectionStyle(TableViewCellSelectionStyle::none);
    ASSERT_TRUE(driver::tapRow(*table, {0, 0}).ok());
    EXPECT_FALSE(table->cellForRow({0, 0})->isHighlighted());
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 1}, {0, 0}}));
}

// Writes each callback down as text in the order of arrival. The click also notes whether the
// alert was still on show, which fixes that the click is reported before the alert goes away.
class AlertRecorder : public AlertViewDelegate {
public:
    void alertViewClickedButton(AlertView& alert, std::int64_t index) override {
        calls.push_back("clicked " + std::to_string(index) + (alert.isVisible() ? " visible" : ""));
    }
    void alertViewWillDismiss(AlertView&, std::int64_t index) override {
        calls.push_back("will " + std::to_string(index));
    }
    void alertViewDidDismiss(AlertView&, std::int64_t index) override {
        calls.push_back("did " + std::to_string(index));
    }
    std::vector<std::string> calls;
};

TEST_F(ListsAndAlertsTest, AlertReportsTapsInOrderAndLeavesTheVisibleList) {
    auto recorder = std::make_shared<AlertRecorder>();
    auto alert = AlertView::make(u"", u"Go?", recorder, u"Cancel", {u"Yes", u"No"});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitle(2), u"No");
    EXPECT_FALSE(driver::tapButton(*alert, 1).ok());  // not shown yet
    // The second show() must not list the alert twice, hence the count of 1 below.
    alert->show();
    alert->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    // Cancel is 0 and the others follow as 1 and 2, so 3 is past the last button.
    EXPECT_FALSE(driver::tapButton(*alert, 3).ok());
    ASSERT_TRUE(driver::tapButton(*alert, 1).ok());
    EXPECT_FALSE(alert->isVisible());
    // The alert is already off the visible list, yet only the "will" call has come; the "did" call
    // waits until settle() runs the main queue.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"clicked 1 visible", "will 1"}));
    settle();
    EXPECT_EQ(recorder->calls.back(), "did 1");

    recorder->calls.clear();
    alert->show();
    alert->dismiss(0, false);  // the program's dismissal reports no click
    settle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will 0", "did 0"}));
}

// Overrides setAlpha() to see the changes the alert makes to itself: 1 when shown and 0 when
// dismissed. It must still pass the value on to the base class.
class HookedAlert : public AlertView {
public:
    void setAlpha(double alpha) override {
        changes.push_back(alpha);
        AlertView::setAlpha(alpha);
    }
    std::vector<double> changes;
};

// Adds to the recorder a delegate that moves the alert before it appears, keeps the first other
// button disabled while the first field is empty, and can dismiss the alert from inside the click
// callback.
class GatedDelegate : public AlertRecorder {
public:
    void willPresentAlertView(AlertView& alert) override {
        calls.push_back("present");
        alert.setCenter({160, 140});
    }
    void alertViewClickedButton(AlertView& alert, std::int64_t index) override {
        AlertRecorder::alertViewClickedButton(alert, index);
        if (dismissInHandler) {
            alert.dismiss(7, false);
        }
    }
    bool alertViewShouldEnableFirstOtherButton(AlertView& alert) override {
        // Needs an alert style with at least one text field, as the field is used without a null
        // check.
        return !alert.textFieldAtIndex(0)->text().empty();
    }
    bool dismissInHandler = false;
};

TEST_F(ListsAndAlertsTest, AlertStylesFieldsGatedButtonAndOpacityHook) {
    auto delegate = std::make_shared<GatedDelegate>();
    auto alert = std::make_shared<HookedAlert>();
    alert->setDelegate(delegate);
    alert->setTitle(u"Sign in");
    EXPECT_EQ(alert->addButton(u"Cancel"), 0);
    EXPECT_EQ(alert->addButton(u"Go"), 1);
    alert->setCancelButtonIndex(0);
    // This style has two fields, the second one secure. Changing to secureTextInput leaves a
    // single secure field, so index 1 becomes null.
    alert->setAlertViewStyle(AlertViewStyle::loginAndPasswordInput);
    ASSERT_TRUE(alert->textFieldAtIndex(1));
    EXPECT_FALSE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
    EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
    alert->setAlertViewStyle(AlertViewStyle::secureTextInput);
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isSecureTextEntry());
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);

    alert->show();
    EXPECT_EQ(alert->center(), (Point{160, 140}));  // the delegate moved it before it appeared
    EXPECT_EQ(alert->superview(), &window());
    EXPECT_EQ(alert->changes, std::vector<double>{1});
    // Button 1 is the first one that is not the cancel button, the one the delegate gates. Typing
    // into the focused field opens it for the tap further down.
    EXPECT_FALSE(driver::tapButton(*alert, 1).ok());  // gated while the field is empty
    ASSERT_TRUE(driver::focus(*alert->textFieldAtIndex(0)).ok());
    ASSERT_TRUE(driver::type(u"pw").ok());
    delegate->dismissInHandler = true;
    ASSERT_TRUE(driver::tapButton(*alert, 1).ok());
    // The handler dismissed with 7 before the tap could do so with 1, so one "will" call comes,
    // carrying 7. No "did" call is listed because settle() has not run.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"present", "clicked 1 visible", "will 7"}));
    EXPECT_EQ(alert->changes, (std::vector<double>{1, 0}));
    EXPECT_EQ(alert->superview(), nullptr);
    // The field that was focused for typing went away with the alert and must not remain first
    // responder of the window.
    EXPECT_EQ(window().firstResponder(), nullptr);
}

TEST_F(ListsAndAlertsTest, RotateTurnsDeviceAndStatusBarAndTellsObservers) {
    int heard = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        Device::kOrientationDidChangeNotification, nullptr, nullptr, [&](auto&) { ++heard; });
    driver::rotate(Orientation::landscapeLeft);
    EXPECT_EQ(Device::current().orientation(), Orientation::landscapeLeft);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::landscapeLeft);
    EXPECT_EQ(heard, 1);
}

TEST_F(ListsAndAlertsTest, UndoManagerKeepsItsLevelsAndPostsAfterEachStep) {
    auto manager = std::make_shared<UndoManager>();
    std::vector<std::string> heard;
    auto undone = NotificationCenter::defaultCenter()->addObserver(
        UndoManager::kDidUndoNotification, manager, nullptr, [&](auto&) { heard.push_back("u"); });
    auto redone = NotificationCenter::defaultCenter()->addObserver(
        UndoManager::kDidRedoNotification, manager, nullptr, [&](auto&) { heard.push_back("r"); });
    std::string value = "c";
    // Each call registers its own inverse, so an undo that runs set() registers the step back,
    // which becomes the redo. It has to be a named std::function because the block calls it again;
    // from is copied, since it is gone when the block runs.
    std::function<void(std::string)> set = [&](std::string to) {
        std::string from = value;
        value = to;
        manager->registerUndo([&, from] { set(from); });
    };
    // Going from c to a to b registers two steps, and the limit of 1 drops the older. The first
    // undo gives a; the second finds nothing, since c can no longer be reached.
    manager->setLevelsOfUndo(1);
    set("a");
    set("b");  // only this step stays undoable
    manager->undo();
    EXPECT_EQ(value, "a");
    manager->undo();  // nothing left: the value stays, the notification still comes
    EXPECT_EQ(value, "a");
    // Redo sets b and registers the way back to a, so undo is possible again and redo is used up.
    manager->redo();
    EXPECT_EQ(value, "b");
    EXPECT_TRUE(manager->canUndo());
    EXPECT_FALSE(manager->canRedo());
    EXPECT_EQ(heard, (std::vector<std::string>{"u", "u", "r"}));
}

}  // namespace
}  // namespace orvo
