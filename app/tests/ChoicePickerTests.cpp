// The choice picker: single choice (Popup, Radio Button) writes one value and returns to the
// editor, multiple choice (Check Box) keeps the values in the order chosen and stays; the prompt
// is never listed; the answered choice is scrolled to even when only its case differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QVKBugFormDetailTableViewController.h"
#include "app/QVKChoiceCell.h"
#include "app/tests/TextAnswerScreenFixture.h"
#include "platform/ui/TestDrivers.h"

namespace apptest {
namespace {

class ChoicePickerTest : public ScreenFixture {
protected:
    ChoicePickerTest() {
        // The prompt takes no row, so rows are one less than positions here: row 0 is Crash, 1 is
        // Hang and 2 is Other.
        question_->setChoices(std::vector<QVKQuestionChoice>{
            {"Choose one", orvo::Value("-1")},  // the prompt
            {"Crash", orvo::Value("crash")},
            {"Hang", orvo::Value("hang")},
            {"Other", orvo::Value("other")},
        });
    }
    // The answer, question and delegate are set before the push, so the table is first built with
    // them; settle() then lets the animated push finish.
    std::shared_ptr<QVKBugFormDetailTableViewController> push(std::uint64_t type) {
        question_->setAnswerType(type);
        auto screen = std::make_shared<QVKBugFormDetailTableViewController>();
        screen->setAnswer(answer_);
        screen->setQuestion(question_);
        screen->setDelegate(editor_);
        EXPECT_TRUE(stack_->push(screen, true).ok());
        settle();
        return screen;
    }
    // The rows that show a checkmark, by title.
    static std::vector<std::u16string> checked(QVKBugFormDetailTableViewController& screen) {
        std::vector<std::u16string> titles;
        auto table = screen.tableView();
        for (std::size_t row = 0; row < table->numberOfRows(0); ++row) {
            auto cell = table->cellForRow({0, row});
            if (cell->accessoryType() == orvo::TableViewCellAccessoryType::checkmark) {
                titles.push_back(cell->textLabel()->text());
            }
        }
        return titles;
    }
    // An answer without values reads as an empty array, so the tests need not tell the two apart.
    orvo::Array values() { return answer_->values().value_or(orvo::Array{}); }
};

TEST_F(ChoicePickerTest, ASingleChoiceStoresOneValueAndReturnsToTheEditor) {
    for (const std::uint64_t type : {2u, 3u}) {
        // Set again for each type, because the round before leaves "crash" behind.
        answer_->setValue(orvo::Value("hang"));
        auto screen = push(type);
        EXPECT_EQ(screen->tableView()->numberOfRows(0), 3u);  // no prompt
        EXPECT_EQ(checked(*screen), std::vector<std::u16string>{u"Hang"});
        EXPECT_FALSE(screen->tableView()->footerView(0));
        EXPECT_EQ(screen->tableView()->headerView(0)->textLabel()->text(), u"What happened?");

        ASSERT_TRUE(orvo::driver::tapRow(*screen->tableView(), {0, 0}).ok());
        EXPECT_EQ(values(), (orvo::Array{"crash"})) << type;
        EXPECT_EQ(stack_->topViewController(), editor_) << type;
        ASSERT_EQ(editor_->reported.size(), 1u);
        EXPECT_EQ(editor_->reported[0], question_);

        // The chosen value again: stored again, and back again.
        auto again = push(type);
        ASSERT_TRUE(orvo::driver::tapRow(*again->tableView(), {0, 0}).ok());
        EXPECT_EQ(values(), (orvo::Array{"crash"}));
        EXPECT_EQ(stack_->topViewController(), editor_);
        EXPECT_EQ(editor_->reported.size(), 2u);
        // Emptied so that the next type counts its reports from zero.
        editor_->reported.clear();
    }
}

TEST_F(ChoicePickerTest, MultipleChoicesKeepTheirOrderAndUncheckingRemovesTheValue) {
    answer_->setValues(orvo::Array{});
    auto screen = push(4);
    EXPECT_EQ(screen->tableView()->footerView(0)->textLabel()->text(), u"Choose all that apply.");
    // The values grow in the order of the taps while the checkmarks follow the rows: after taps on
    // rows 2, 0 and 1 the answer is other, crash, hang but the marks read Crash, Hang, Other.
    const struct {
        std::size_t row;
        orvo::Array values;
        std::vector<std::u16string> checked;
    } taps[] = {
        {2, {"other"}, {u"Other"}},
        {0, {"other", "crash"}, {u"Crash", u"Other"}},
        {1, {"other", "crash", "hang"}, {u"Crash", u"Hang", u"Other"}},
        {2, {"crash", "hang"}, {u"Crash", u"Hang"}},  // removed from the front
        {0, {"hang"}, {u"Hang"}},
    };
    for (const auto& tap : taps) {
        ASSERT_TRUE(orvo::driver::tapRow(*screen->tableView(), {0, tap.row}).ok());
        EXPECT_EQ(values(), tap.values) << tap.row;
        EXPECT_EQ(checked(*screen), tap.checked) << tap.row;
        // The checkmark alone shows the state, so no row stays highlighted and the same row can be
        // tapped again.
        EXPECT_FALSE(screen->tableView()->selectedRow());  // deselected at once
    }
    EXPECT_EQ(stack_->topViewController(), screen);  // the picker stays
    // Each of the five taps is reported, the two that remove a value included.
    EXPECT_EQ(editor_->reported.size(), 5u);
}

TEST_F(ChoicePickerTest, AValueOfAnotherCaseIsScrolledToButNotChecked) {
    answer_->setValue(orvo::Value("OTHER"));
    auto screen = push(2);
    // The search for the row to scroll to ignores case and finds Other at row 2, while the
    // checkmark needs the exact value.
    EXPECT_EQ(screen->getPathToScrollTo(), (orvo::IndexPath{0, 2}));
    EXPECT_TRUE(checked(*screen).empty());

    // The prompt's value is a number here and a string in the fixture; both must be left out,
    // which leaves no rows and nothing to scroll to.
    question_->setChoices(std::vector<QVKQuestionChoice>{{"Choose one", orvo::Value(-1)}});
    auto empty = push(3);
    EXPECT_EQ(empty->tableView()->numberOfRows(0), 0u);
    EXPECT_FALSE(empty->getPathToScrollTo());
}

}  // namespace
}  // namespace apptest
