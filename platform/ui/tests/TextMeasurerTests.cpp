#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(TextMeasurerTest, MeasuresGlyphAdvancesOfTheInstalledFaces) {
    ASSERT_TRUE(TextMeasurer::status(Font::systemFont(17)).ok());
    ASSERT_TRUE(TextMeasurer::status(Font::boldSystemFont(17)).ok());
    // DejaVu Sans: "W" advances 2025 of 2048 units, "i" 569; at 20 points.
    EXPECT_NEAR(TextMeasurer::widthOf(u"W", Font::systemFont(20)), 20 * 2025.0 / 2048, 0.05);
    EXPECT_NEAR(TextMeasurer::widthOf(u"i", Font::systemFont(20)), 20 * 569.0 / 2048, 0.05);
    EXPECT_EQ(TextMeasurer::widthOf(u"", Font::systemFont(20)), 0);
    // Width scales with the size and bold is wider.
    double regular = TextMeasurer::widthOf(u"Tolvane ID", Font::systemFont(16));
    EXPECT_NEAR(TextMeasurer::widthOf(u"Tolvane ID", Font::systemFont(32)), 2 * regular, 0.01);
    EXPECT_GT(TextMeasurer::widthOf(u"Tolvane ID", Font::boldSystemFont(16)), regular);
    // A surrogate pair is one character, not two missing glyphs.
    EXPECT_EQ(TextMeasurer::widthOf(u"a\U0001F600", Font::systemFont(16)),
              TextMeasurer::widthOf(u"a", Font::systemFont(16)) +
                  TextMeasurer::widthOf(u"\U0001F600", Font::systemFont(16)));
}

}  // namespace
}  // namespace orvo
