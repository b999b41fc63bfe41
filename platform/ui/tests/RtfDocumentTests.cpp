// Reading an RTF document to its text: the parts the app's documents use, the destinations that
// are no text, and documents that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/RtfDocument.h"

namespace orvo {
namespace {

TEST(RtfDocumentTest, ReadsParagraphsCharactersAndSkipsTables) {
    const struct {
        const char* rtf;
        std::u16string text;
    } cases[] = {
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0 Helvetica;}}
\f0\fs24 {\b Terms}\par
\par
Keep it
 secret.\par
})",
         u"Terms\n\nKeep it secret.\n"},
        {R"({\rtf1{\colortbl;\red0\green0\blue0;}{\*\generator Writer;}a\tab b\line c})",
         u"a\tb\nc"},
        {R"({\rtf1 caf\'e9 \'93q\'94 \{x\} \\})", u"caf\u00e9 \u201cq\u201d {x} \\"},
        {R"({\rtf1\uc1 \u8364?\u-4064? and\~more})", u"\u20ac\uf020 and\u00a0more"},
        {"{\\rtf1 gr\xc3\xbc\xc3\x9f}", u"gr\u00fc\u00df"},  // raw bytes are UTF-8
        {R"({\rtf1{\info{\title T}}body})", u"body"},
        {"{\\rtf1 end}\n", u"end"},  // the file's last line end
    };
    for (const auto& c : cases) {
        auto text = RtfDocument::textOf(c.rtf);
        ASSERT_TRUE(text.ok()) << c.rtf << ": " << text.error().description();
        EXPECT_EQ(*text, c.text) << c.rtf;
    }
}

TEST(RtfDocumentTest, RefusesWhatIsNoWholeDocument) {
    // The last row is balanced, so only its depth can refuse it: the outer group plus
    // kMaximumDepth + 1 inner ones are closed by kMaximumDepth + 2 braces. The two before it each
    // leave a group open.
    const struct {
        std::string rtf;
        std::int64_t code;
    } cases[] = {
        {"plain text", RtfDocument::kNotRtf},
        {"", RtfDocument::kNotRtf},
        {"{\\rtf1 open", RtfDocument::kMalformed},
        {"{\\rtf1 {inner}", RtfDocument::kMalformed},
        {"{\\rtf1 " + std::string(RtfDocument::kMaximumDepth + 1, '{') + "x" +
             std::string(RtfDocument::kMaximumDepth + 2, '}'),
         RtfDocument::kMalformed},
    };
    for (const auto& c : cases) {
        auto text = RtfDocument::textOf(c.rtf);
        ASSERT_FALSE(text.ok()) << c.rtf;
        EXPECT_EQ(text.error().domain, kRtfErrorDomain);
        EXPECT_EQ(text.error().code, c.code) << c.rtf;
    }
    // A file that cannot be read has its own code, apart from text that was read but is no RTF.
    EXPECT_EQ(RtfDocument::textOfFile("/nonexistent/terms.rtf").error().code,
              RtfDocument::kUnreadable);
}

}  // namespace
}  // namespace orvo
