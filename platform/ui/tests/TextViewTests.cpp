// Text views: wrapping and measuring, the caret's rectangle, and a person's edits through the
// drivers with the delegate's questions and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextViewDrivers.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Copies out the slice of text behind each laid-out line, so a case can state its lines as plain
// strings. A line is a start and a length in UTF-16 units; its trailing spaces belong to the
// slice, its newline does not.
std::vector<std::u16string> lineTexts(std::u16string_view text, const Font& font, double width) {
    std::vector<std::u16string> out;
    for (const auto& line : TextLayout::lines(text, font, width)) {
        out.emplace_back(text.substr(line.start, line.length));
    }
    return out;
}

TEST(TextLayoutTest, LinesBreakAtNewlinesThenAfterTheLastSpaceThatFits) {
    const Font font = Font::systemFont(17);
    // One point more than this width holds both words but not a third, so the break falls after
    // the space that follows bbbb, and that space stays on the upper line.
    const double word = TextMeasurer::widthOf(u"aaaa bbbb", font);
    // Edge cases for the breaker: empty text still has one line, and a final newline opens an
    // empty one. A word wider than the line is cut where it stops fitting, so twenty letters at
    // the width of five make four lines. At a width of 1 nothing fits, yet a line still takes one
    // whole surrogate pair, so layout moves forward.
    const struct {
        std::u16string text;
        double width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"", 100, {u""}},
        {u"one\ntwo\n", 1000, {u"one", u"two", u""}},
        {u"aaaa bbbb cccc", word + 1, {u"aaaa bbbb ", u"cccc"}},
        {u"aaaa bbbb   ", word + 1, {u"aaaa bbbb   "}},  // hanging spaces make no line
        {u"aaaaaaaaaaaaaaaaaaaa",
         TextMeasurer::widthOf(u"aaaaa", font),
         {u"aaaaa", u"aaaaa", u"aaaaa", u"aaaaa"}},
        {u"\U0001F600\U0001F600", 1, {u"\U0001F600", u"\U0001F600"}},  // pairs stay whole
    };
    for (const auto& c : cases) {
        // The failure message narrows UTF-16 units to char, so it reads well for ASCII cases only;
        // the comparison uses the full strings.
        EXPECT_EQ(lineTexts(c.text, font, c.width), c.lines)
            << std::string(c.text.begin(), c.text.end());
    }
}

TEST(TextLayoutTest, TheCaretStandsAfterTheTextBeforeItOnItsLine) {
    const Font font = Font::systemFont(17);
    const double line = TextLayout::lineHeight(font);
    ASSERT_GT(line, 0);
    const std::u16string text = u"ab\ncd";
    const Rect start = TextLayout::caretRect(text, font, 1000, 0);
    // Offset 4 counts a, b, the newline and c. The caret therefore stands one line height down, as
    // far right as the width of c.
    const Rect second = TextLayout::caretRect(text, font, 1000, 4);
    EXPECT_EQ(start.origin, (Point{0, 0}));
    EXPECT_EQ(second.origin.y, line);
    EXPECT_DOUBLE_EQ(second.origin.x, TextMeasurer::widthOf(u"c", font));
    // An offset past the end is clamped to the text's length, here from 99 to 5.
    EXPECT_EQ(TextLayout::caretRect(text, font, 1000, 99),
              TextLayout::caretRect(text, font, 1000, 5));
}

// Turns the delegate's reports into short strings in one list, so a test can compare their whole
// order at once. The question before an edit is answered but not recorded, which means a refused
// edit leaves no trace in the list.
class Recorder : public TextViewDelegate {
public:
    bool shouldChangeText(TextView&, TextRange, std::u16string_view text) override {
        // Refuses a replacement that is exactly one exclamation mark, wherever it would go; other
        // text passes, including the empty text of a deletion.
        return text != u"!";
    }
    void textViewDidBeginEditing(TextView&) override { events.push_back("begin"); }
    void textViewDidEndEditing(TextView&) override { events.push_back("end"); }
    void textViewDidChange(TextView& view) override {
        events.push_back("change " + std::string(view.text().begin(), view.text().end()));
    }
    void textViewDidChangeSelection(TextView& view) override {
        // Records where the selection starts and leaves out its length.
        events.push_back("caret " + std::to_string(view.selectedRange().location));
    }
    std::vector<std::string> events;
};

class TextViewTest : public testing::UiTest {};

TEST_F(TextViewTest, APersonTypesDeletesAndMovesTheCaretThroughTheDelegate) {
    auto view = std::make_shared<TextView>(Rect::make(0, 0, 300, 100));
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    host().addSubview(view);
    int posted = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        TextView::kTextDidChangeNotification, view, nullptr,
        [&](const Notification&) { ++posted; });

    EXPECT_FALSE(driver::typeText(u"x").ok());  // nothing has the focus yet
    ASSERT_TRUE(driver::focus(*view).ok());
    EXPECT_TRUE(window().isKeyboardVisible());
    EXPECT_TRUE(driver::typeText(u"ab").ok());
    EXPECT_FALSE(driver::typeText(u"!").ok());  // refused by the delegate
    // Between a and b, so the next deletion takes the a and leaves the caret at 0, where a further
    // one has nothing to remove.
    ASSERT_TRUE(driver::moveCaret(1).ok());
    EXPECT_TRUE(driver::deleteBackward().ok());
    EXPECT_FALSE(driver::deleteBackward().ok());  // nothing before the caret
    EXPECT_TRUE(view->resignFirstResponder());

    EXPECT_EQ(view->text(), u"b");
    // Two typed characters and one deletion. The refused character, the caret move and the
    // deletion at the start post nothing.
    EXPECT_EQ(posted, 3);
    // Typing ab arrives as two edits, each reporting the change before the new caret. Moving the
    // caret to 1 reports the caret alone, the deletion then gives b with the caret at 0, and
    // giving up the focus ends the list.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"begin", "change a", "caret 1", "change ab", "caret 2",
                                        "caret 1", "change b", "caret 0", "end"}));
    EXPECT_FALSE(view->userReplace({0, 0}, u"z"));  // no longer editing
}

TEST_F(TextViewTest, ItsFittingHeightGrowsWithWrappedLinesAndItsInset) {
    TextView view(Rect::make(0, 0, 200, 10));
    view.setTextContainerInset({5, 5, 5, 5});
    const double line = TextLayout::lineHeight(view.font());
    // The 10 is the top and bottom inset of 5 each. Neither the frame's height of 10 nor the
    // offered height of 0 limits the answer.
    EXPECT_DOUBLE_EQ(view.sizeThatFits({200, 0}).height, 10 + line);  // empty: one line
    view.setText(u"one two three four five six seven eight nine ten eleven twelve");
    const double tall = view.sizeThatFits({200, 0}).height;
    // At 200 points the text needs more than two lines; ten times that width needs fewer lines and
    // so less height.
    EXPECT_GT(tall, 10 + 2 * line);
    EXPECT_LT(view.sizeThatFits({2000, 0}).height, tall);
    const Rect caret = view.caretRect(0);
    // The caret of the first position is moved by the inset, so it is given in the view's
    // coordinates and not in those of the text inside.
    EXPECT_EQ(caret.origin, (Point{5, 5}));
    EXPECT_TRUE(view.canBecomeFirstResponder());
    view.setEditable(false);
    EXPECT_FALSE(view.canBecomeFirstResponder());
}

// A table of rows, each a cell with a text view; the count can change.
class TextRows : public TableViewDataSource {
public:
    std::size_t numberOfRowsInSection(TableView&, std::size_t) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override {
        return cells.at(indexPath.row);
    }
    std::size_t count = 2;
    std::vector<std::shared_ptr<TableViewCell>> cells;
};

TEST_F(TextViewTest, ATextViewInARowKeepsTheFocusWhileTheTableLaysItsRowsOutAgain) {
    auto rows = std::make_shared<TextRows>();
    std::vector<std::shared_ptr<TextView>> views;
    for (int i = 0; i < 2; ++i) {
        rows->cells.push_back(TableViewCell::make(TableViewCellStyle::standard, "Text"));
        views.push_back(std::make_shared<TextView>(Rect::make(0, 0, 300, 40)));
        rows->cells.back()->contentView()->addSubview(views.back());
    }
    auto table = std::make_shared<TableView>(Rect::make(0, 0, 320, 400), TableViewStyle::plain);
    table->setDataSource(rows);
    host().addSubview(table);
    table->reloadData();
    ASSERT_TRUE(driver::focus(*views[0]).ok());
    // Counting starts after the focus is taken, so a hide here could come only from the table's
    // own work.
    int hidden = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver(
        kKeyboardWillHideNotification, nullptr, nullptr, [&](const Notification&) { ++hidden; });

    // An empty batch of updates and a full reload both lay the rows out again. If either took the
    // cell out of the table on the way, the text view could lose its focus and the keyboard would
    // be told to hide.
    table->beginUpdates();
    ASSERT_TRUE(table->endUpdates().ok());
    table->reloadData();
    EXPECT_TRUE(views[0]->isFirstResponder());
    EXPECT_TRUE(views[0]->isEditing());
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(driver::typeText(u"still here").ok());

    rows->count = 1;  // the second row is no longer shown: its cell leaves the table
    table->reloadData();
    // The cell is still owned by the data source, so it can be examined after the table has let it
    // go.
    EXPECT_EQ(rows->cells[1]->superview(), nullptr);
    EXPECT_EQ(rows->cells[0]->superview(), table.get());
    EXPECT_EQ(table->dequeueReusableCell("Text"), rows->cells[1]);  // only the one not shown
    // The first request took the one spare cell out of the pool. The cell still on show was never
    // in it, so nothing is left to hand out.
    EXPECT_EQ(table->dequeueReusableCell("Text"), nullptr);
}

}  // namespace
}  // namespace orvo
