/*
 * Checks replacing, assigning, copying and clearing in a text buffer, and the UTF-16 helpers that
 * convert, trim, lowercase and shorten text.
 */
#include "platform/ui/WipedText.h"

#include <gtest/gtest.h>

#include "platform/ui/Utf16.h"

namespace orvo {
namespace {

TEST(WipedTextTest, ReplacesClampedRangesAndSelfAssignments) {
    struct Case {
        std::u16string text;
        std::size_t location, length;
        std::u16string replacement, expected;
    };
    // Ranges are clamped to the text: length 99 from 4 covers just the last two units, and
    // location 99 becomes the end, so the replacement is appended.
    const Case cases[] = {
        {u"secret", 0, 6, u"", u""},
        {u"secret", 3, 0, u"-", u"sec-ret"},
        {u"secret", 4, 99, u"!", u"secr!"},
        {u"secret", 99, 1, u"+", u"secret+"},
        {u"", 0, 0, u"a long password of many units", u"a long password of many units"},
    };
    for (const auto& c : cases) {
        WipedText text(c.text);
        text.replace(c.location, c.length, c.replacement);
        EXPECT_EQ(text, c.expected);
    }
    WipedText text(u"password");
    // The source overlaps the destination, so the assignment must not destroy the old text before
    // it has been read.
    text = text.view().substr(4);  // a view into its own buffer
    EXPECT_EQ(text, u"word");
    WipedText copy = text;
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(copy, u"word");
}

TEST(Utf16Test, ConvertsTrimsBlanksOnlyAndLowercases) {
    EXPECT_EQ(toUtf16("Zoë \xF0\x9F\x98\x80"), u"Zoë \U0001F600");
    EXPECT_EQ(toUtf8(u"Zoë \U0001F600"), "Zoë \xF0\x9F\x98\x80");
    EXPECT_EQ(trimmingBlanks(u" \t\u00A0\u3000 Name \t"), u"Name");
    EXPECT_EQ(trimmingBlanks(u"\nName\n"), u"\nName\n");  // line breaks stay
    EXPECT_EQ(trimmingBlanks(u" \t "), u"");
    // Lowercasing can lengthen a text: the dotted capital becomes two units.
    EXPECT_EQ(lowercased(u"J.DOE@Example.COM İ"), u"j.doe@example.com i\u0307");
    // Cuts never split a surrogate pair.
    EXPECT_EQ(prefixOfUnits(u"ab\U0001F600c", 3), u"ab");
    // The pair fills units 2 and 3, so a limit of 4 includes it and a limit of 3 stops before it.
    EXPECT_EQ(prefixOfUnits(u"ab\U0001F600c", 4), u"ab\U0001F600");
    EXPECT_EQ(prefixOfUnits(u"abc", 9), u"abc");
}

}  // namespace
}  // namespace orvo
