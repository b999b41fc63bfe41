/*
 * Feeds the parser of localization tables with good text, malformed text and a path that does not
 * exist. Good text is checked through find, which gives a pointer to the translation or null.
 * Failures are checked through the domain and code of the error, and syntax errors also through
 * the line they name.
 */
#include "platform/core/detail/LocalizationTable.h"

#include <gtest/gtest.h>

#include "testing/support/ResultMatchers.h"

namespace orvo {
namespace {

TEST(LocalizationTableTest, ReadsEntriesCommentsAndEscapes) {
    Result<LocalizationTable> table = LocalizationTable::parse(
        "\xEF\xBB\xBF/* A block\n comment */\n"
        "\"Cancel\" = \"Annuler\";\n"
        "// a line comment\n"
        "\"Quote \\\"x\\\"\"=\"Back\\\\slash\\nnew\\tline\";"
        "  \"caf\xC3\xA9\" /* between */ = \"Caf\xC3\xA9\" ; \n"
        "\"Cancel\" = \"Abandonner\";\n");
    ASSERT_THAT(table, testing::IsOk());
    // "Cancel" appears twice in the text, and the later entry wins.
    EXPECT_EQ(*table->find("Cancel"), "Abandonner");
    EXPECT_EQ(*table->find("Quote \"x\""), "Back\\slash\nnew\tline");
    EXPECT_EQ(*table->find("caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(table->find("Missing"), nullptr);
    EXPECT_THAT(LocalizationTable::parse(""), testing::IsOk());
}

TEST(LocalizationTableTest, MalformedTextIsAnErrorWithLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"\"a\" = \"b\"", "line 1"},
        {"\"a\" \"b\";", "line 1"},
        {"\n\"a\" = b;", "line 2"},
        {"\"a\" = \"b\\x\";", "line 1"},
        {"\"a\" = \"b;\n\n", "line 3"},
        {"/* open\n", "line 2"},
        {"\"a\" = \"b\";\n\nkey = \"v\";", "line 3"},
    };
    for (const Case& c : cases) {
        const Result<LocalizationTable> table = LocalizationTable::parse(c.text);
        ASSERT_FALSE(table) << c.text;
        const Error& error = table.error();
        EXPECT_EQ(error.domain, kLocalizationTableErrorDomain);
        EXPECT_EQ(error.code, kLocalizationTableSyntaxError);
        const std::string* description = error.userInfo.at(kLocalizedDescriptionKey).text();
        ASSERT_TRUE(description);
        // Searching backwards from position 0 can only match at the start, so the description must
        // begin with the line.
        EXPECT_EQ(description->rfind(c.line, 0), 0u) << c.text << ": " << *description;
    }
}

TEST(LocalizationTableTest, ReadReportsMissingFile) {
    const Result<LocalizationTable> table =
        LocalizationTable::read("/nonexistent/Localizable.strings");
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().domain, kPosixErrorDomain);
    EXPECT_EQ(table.error().code, ENOENT);
}

}  // namespace
}  // namespace orvo
