// A label's line limit in its measured size: one line keeps the first paragraph unwrapped at its
// full width, several lines wrap by words within the width and stop at the limit, no limit shows
// every line; an empty text measures nothing, and sizeToFit() keeps the width it wraps to.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TextMeasurer.h"

namespace orvo {
namespace {

TEST(LabelLinesTest, TheMeasuredSizeFollowsTheLineLimit) {
    const Font font = Font::systemFont(17);
    const double line = TextLayout::lineHeight(font);
    const std::u16string words = u"one two three four five six seven eight nine ten";
    const double width = TextMeasurer::widthOf(u"one two three", font) + 1;
    const std::size_t wrapped = TextLayout::lines(words, font, width).size();
    ASSERT_GT(wrapped, 3u);  // the text needs more lines than the smaller limits give

    struct Case {
        const char* what;
        std::u16string text;
        std::size_t lines;
        Size size;
    };
    const Case cases[] = {
        {"one line: unwrapped, wider than asked",
         words,
         1,
         {TextMeasurer::widthOf(words, font), line}},
        {"one line: the first paragraph",
         u"first\nsecond and longer",
         1,
         {TextMeasurer::widthOf(u"first", font), line}},
        {"two lines at most", words, 2, {TextMeasurer::widthOf(u"one two three", font), 2 * line}},
        {"no limit: every line", words, 0, {0, static_cast<double>(wrapped) * line}},
        {"no limit: each paragraph on its line",
         u"a\nb\n\nc",
         0,
         {std::max({TextMeasurer::widthOf(u"a", font), TextMeasurer::widthOf(u"b", font),
                    TextMeasurer::widthOf(u"c", font)}),
          4 * line}},
        {"empty", u"", 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Label label;
        label.setFont(font);
        label.setText(c.text);
        label.setNumberOfLines(c.lines);
        const Size measured = label.sizeThatFits({width, 1000});
        EXPECT_EQ(measured.height, c.size.height);
        if (c.size.width > 0 || c.text.empty()) {
            EXPECT_DOUBLE_EQ(measured.width, c.size.width);
        } else {
            EXPECT_LE(measured.width, width);
            EXPECT_GT(measured.width, width / 2);
        }
    }
}

TEST(LabelLinesTest, SizeToFitWrapsToTheCurrentWidthAndKeepsTheOrigin) {
    Label label(Rect::make(15, 10, 120, 0));
    label.setText(u"A placeholder that needs several lines at this width");
    EXPECT_EQ(label.numberOfLines(), 1u);  // the default
    label.setNumberOfLines(0);
    label.sizeToFit();
    const Rect frame = label.frame();
    EXPECT_EQ(frame.origin, (Point{15, 10}));
    EXPECT_LE(frame.size.width, 120);
    EXPECT_GE(frame.size.height, 3 * TextLayout::lineHeight(label.font()));
}

}  // namespace
}  // namespace orvo
