#include "platform/core/detail/LocalizationTable.h"

#include <gtest/gtest.h>

#include "testing/support/ResultMatchers.h"

namespace orvo {
namespace {

TEST(LocalizationTableTest, ReadsEntriesCommentsAndEscapes) {
    std::optional<LocalizationTable> table = LocalizationTable::parse(
        "\xEF\xBB\xBF/* A block\n comment */\n"
        "\"Cancel\" = \"Annuler\";\n"
        "// a line comment\n"
        "\"Quote \\\"x\\\"\"=\"Back\\\\slash\\nnew\\tline\";"
        "  \"caf\xC3\xA9\" /* between */ = \"Caf\xC3\xA9\" ; \n"
        "\"Cancel\" = \"Abandonner\";\n");
    ASSERT_THAT(table, testing::IsOk());
    EXPECT_EQ(*table->find("Cancel"), "Abandonner");
    EXPECT_EQ(*table->find("Quote \"x\""), "Back\\slash\nnew\tline");
    EXPECT_EQ(*table->find("caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(table->find("Missing"), nullptr);
    EXPECT_TRUE(LocalizationTable::parse(""));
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
        Error error;
        EXPECT_FALSE(LocalizationTable::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.domain, kLocalizationTableErrorDomain);
        EXPECT_EQ(error.code, kLocalizationTableSyntaxError);
        const std::string* description = error.userInfo.at(kLocalizedDescriptionKey).text();
        ASSERT_TRUE(description);
        EXPECT_EQ(description->rfind(c.line, 0), 0u) << c.text << ": " << *description;
    }
}

TEST(LocalizationTableTest, ReadReportsMissingFile) {
    Error error;
    EXPECT_FALSE(LocalizationTable::read("/nonexistent/Localizable.strings", &error));
    EXPECT_EQ(error.domain, kPosixErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
}  // namespace orvo
