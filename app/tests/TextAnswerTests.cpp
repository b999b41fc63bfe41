// The text answer editor: what is stored at the limits counted in UTF-16 units, the warning
// footer, the growing row, trimming and reporting on leaving, and the done button that follows
// the keyboard.
#include <gtest/gtest.h>

#include <string>

#include "app/QVKBugFormTextTableViewController.h"
#include "app/tests/TextAnswerScreenFixture.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/TextViewDrivers.h"
#include "platform/ui/Utf16.h"

namespace apptest {
namespace {

// Opens the text editor on the fixture's shared question and answer and types into it through the
// keyboard drivers. Text typed on the screen goes to the answer, which storedText() reads back,
// while editor_ records the reports made to the delegate. The drivers take no target, so the
// editor's text view has to be first responder before a test types. The answer outlives an editor,
// so a later one in the same test starts from what the earlier one left.
class TextAnswerTest : public ScreenFixture {
protected:
    // The editor for a question of the type, pushed above the editor's stand-in.
    std::shared_ptr<QVKBugFormTextTableViewController> push(std::uint64_t type) {
        // The type decides both the limit and the lowest row height: 0 goes with 255 units and a
        // height of 100, 1 with 4096 units and 200.
        question_->setAnswerType(type);
        auto screen = std::make_shared<QVKBugFormTextTableViewController>();
        screen->setAnswer(answer_);
        screen->setQuestion(question_);
        screen->setDelegate(editor_);
        // EXPECT is used because the ASSERT macros return without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(stack_->push(screen, true).ok());
        settle();
        return screen;
    }
    static std::u16string footer(QVKBugFormTextTableViewController& screen) {
        auto view = screen.tableView()->footerView(0);
        // No footer view and a footer without text both read as empty, so the tests need not tell
        // them apart.
        return view ? view->textLabel()->text() : u"";
    }
    // Words of five units ("word ") up to `units`, the last one cut; pairs are two units each.
    static std::u16string textOf(std::size_t units, bool withPairs = false) {
        std::u16string text;
        // For 254 units the loop adds 50 words, 250 units, and the last line fills up with four x.
        // For 4095 it adds 819 words and nothing is left to fill. With pairs a word is still five
        // units: w, two for the pair, d and the space.
        while (text.size() + 5 <= units) {
            text += withPairs ? u"w\U0001F600d " : u"word ";
        }
        return text + std::u16string(units - text.size(), u'x');
    }
};

TEST_F(TextAnswerTest, ATextIsStoredUpToItsLimitAndWarnedAboutExactlyBeyondIt) {
    const struct {
        std::uint64_t type;
        std::size_t limit;
        bool withPairs;
    } cases[] = {{0, 255, false}, {0, 255, true}, {1, 4096, false}};
    for (const auto& c : cases) {
        // The cases share one answer, so the text of the case before is cleared before the editor
        // opens.
        answer_->setValues(orvo::Array{});
        auto screen = push(c.type);
        ASSERT_TRUE(screen->textViewCell()->expandingTextView()->isFirstResponder());
        // One unit short of the limit, so the next two keys land exactly on it and just past it.
        const std::u16string start = textOf(c.limit - 1, c.withPairs);
        ASSERT_EQ(start.size(), c.limit - 1);
        ASSERT_TRUE(orvo::driver::pasteText(start).ok());
        EXPECT_EQ(storedText(), orvo::toUtf8(start)) << c.limit - 1;
        EXPECT_EQ(footer(*screen), u"") << c.limit - 1;

        ASSERT_TRUE(orvo::driver::typeText(u"y").ok());  // the limit itself
        EXPECT_EQ(storedText(), orvo::toUtf8(start + u"y")) << c.limit;
        EXPECT_EQ(footer(*screen), u"") << c.limit;
        EXPECT_TRUE(screen->doneButton()->isEnabled());

        ASSERT_TRUE(orvo::driver::typeText(u"z").ok());  // one unit beyond
        // The text beyond the limit is not stored, not even cut: the answer keeps the last one
        // that fitted, ending in y.
        EXPECT_EQ(storedText(), orvo::toUtf8(start + u"y")) << c.limit + 1;
        // The number is the limit minus the length, hence the sign: 255 - 256 = -1.
        EXPECT_EQ(footer(*screen), u"Too long by -1 characters: shorten the text to keep it.");
        EXPECT_FALSE(screen->doneButton()->isEnabled());

        // Removes z and y, so the text is one unit under the limit again, and storing picks up
        // from there.
        ASSERT_TRUE(orvo::driver::deleteBackward(2).ok());  // within again
        EXPECT_EQ(storedText(), orvo::toUtf8(start));
        EXPECT_EQ(footer(*screen), u"");
        EXPECT_TRUE(screen->doneButton()->isEnabled());
        ASSERT_TRUE(stack_->pop(false).ok());
        settle();
    }
}

TEST_F(TextAnswerTest, APastePastTheLimitKeepsTheLastTextWithinIt) {
    auto screen = push(0);
    ASSERT_TRUE(orvo::driver::pasteText(u"short").ok());
    // The paste is added to the five units already there: 305 in all, and 255 - 305 gives the -50
    // of the footer.
    ASSERT_TRUE(orvo::driver::pasteText(textOf(300)).ok());
    EXPECT_EQ(storedText(), "short");
    EXPECT_EQ(footer(*screen), u"Too long by -50 characters: shorten the text to keep it.");
    EXPECT_EQ(screen->textViewCell()->expandingTextView()->text().size(), 305u);  // still shown
}

TEST_F(TextAnswerTest, TheRowStartsAtItsMinimumAndGrowsWithTheText) {
    for (const auto& [type, minimum] : {std::pair<std::uint64_t, double>{1, 200}, {0, 100}}) {
        auto screen = push(type);
        auto row = screen->tableView()->rectForRow({0, 0});
        ASSERT_TRUE(row);
        EXPECT_DOUBLE_EQ(row->size.height, minimum) << type;
        // Ten short lines, enough to pass both minimums.
        ASSERT_TRUE(orvo::driver::pasteText(u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj").ok());
        row = screen->tableView()->rectForRow({0, 0});
        EXPECT_GT(row->size.height, minimum) << type;
        const double grown = row->size.height;
        // The leading line break makes this two more lines, so the row has to grow again from its
        // already grown height.
        ASSERT_TRUE(orvo::driver::pasteText(u"\nk\nl").ok());
        EXPECT_GT(screen->tableView()->rectForRow({0, 0})->size.height, grown) << type;
        // Emptying the view and typing one letter shows that the row also shrinks, back to exactly
        // its minimum. That x stays in the shared answer, so the second pass opens with it; one
        // line still fits the minimum.
        const std::size_t typed = screen->textViewCell()->expandingTextView()->text().size();
        ASSERT_TRUE(orvo::driver::deleteBackward(typed).ok());
        ASSERT_TRUE(orvo::driver::typeText(u"x").ok());
        EXPECT_DOUBLE_EQ(screen->tableView()->rectForRow({0, 0})->size.height, minimum) << type;
        ASSERT_TRUE(stack_->pop(false).ok());
        settle();
    }
}

TEST_F(TextAnswerTest, LeavingByBackOrByDoneTrimsTheAnswerAndReportsIt) {
    // Back: the stack pops the editor.
    auto screen = push(1);
    ASSERT_TRUE(orvo::driver::pasteText(u"  \n ").ok());
    // Trimming waits until the editor is left; until then the blanks count as text and the
    // delegate hears nothing.
    EXPECT_EQ(storedText(), "  \n ");  // stored as typed
    EXPECT_TRUE(editor_->reported.empty());
    ASSERT_TRUE(stack_->pop(true).ok());
    settle();
    EXPECT_EQ(storedText(), "");
    ASSERT_EQ(editor_->reported.size(), 1u);
    EXPECT_EQ(editor_->reported[0], question_);

    // Done: in a modal stack, closed by the done button shown while the keyboard is up.
    auto done = std::make_shared<QVKBugFormTextTableViewController>();
    done->setAnswer(answer_);
    done->setQuestion(question_);
    done->setDelegate(editor_);
    auto modal = std::make_shared<orvo::NavigationController>();
    modal->setViewControllers({done});
    ASSERT_TRUE(editor_->present(modal, true).ok());
    settle();
    ASSERT_TRUE(done->navigationItem().rightBarButtonItem());
    EXPECT_EQ(done->navigationItem().rightBarButtonItem(), done->doneButton());
    // The answer is empty after the first half, so this is the whole text. Only the tab in front
    // and the blank and line break at the end are trimmed; the inner spaces stay.
    ASSERT_TRUE(orvo::driver::typeText(u"\tcrash on launch \n").ok());
    ASSERT_TRUE(orvo::driver::tap(*done->doneButton()).ok());
    // Checked before settle(): the button goes in the same step as the tap, while the modal stack
    // is gone only after the transition.
    EXPECT_FALSE(done->navigationItem().rightBarButtonItem());  // the keyboard went down
    settle();
    EXPECT_FALSE(editor_->presentedViewController());
    EXPECT_EQ(storedText(), "crash on launch");
    // One report from the first half and two from this one, so a delegate must accept the same
    // question reported twice for one visit.
    EXPECT_EQ(editor_->reported.size(), 3u);  // the done button and the disappearance
}

TEST_F(TextAnswerTest, ThePlaceholderShowsOnlyWhileTheTextIsEmpty) {
    // Set before the editor opens. The placeholder goes into the text view, while the question's
    // own text becomes the table's header.
    question_->setPlaceholder("Steps to reproduce");
    auto screen = push(1);
    auto view = screen->textViewCell()->expandingTextView();
    EXPECT_EQ(view->placeholderText(), u"Steps to reproduce");
    EXPECT_FALSE(view->placeholderLabel()->isHidden());
    EXPECT_EQ(screen->tableView()->headerView(0)->textLabel()->text(), u"What happened?");
    ASSERT_TRUE(orvo::driver::typeText(u"a").ok());
    EXPECT_TRUE(view->placeholderLabel()->isHidden());
    ASSERT_TRUE(orvo::driver::deleteBackward().ok());
    EXPECT_FALSE(view->placeholderLabel()->isHidden());

    // An answer that has a text shows it, without the placeholder.
    ASSERT_TRUE(stack_->pop(false).ok());
    settle();
    // Set between the two editors, since leaving the first one trims the answer and the second
    // reads it when it opens.
    answer_->setValue(orvo::Value("Open the app"));
    auto filled = push(1);
    EXPECT_EQ(filled->textViewCell()->expandingTextView()->text(), u"Open the app");
    EXPECT_TRUE(filled->textViewCell()->expandingTextView()->placeholderLabel()->isHidden());
}

}  // namespace
}  // namespace apptest
