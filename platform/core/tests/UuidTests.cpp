#include "platform/core/Uuid.h"

#include <gtest/gtest.h>

#include <regex>

namespace orvo {
namespace {

TEST(UuidTest, MakeGivesRandomVersion4InUpperCase) {
    const std::regex canonical(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    Uuid first = Uuid::make();
    Uuid second = Uuid::make();
    EXPECT_TRUE(std::regex_match(first.string(), canonical)) << first.string();
    EXPECT_TRUE(std::regex_match(second.string(), canonical)) << second.string();
    EXPECT_NE(first, second);
}

TEST(UuidTest, ParseReadsEitherCaseAndPrintsUpperCase) {
    std::optional<Uuid> uuid = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->string(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(Uuid::parse(uuid->string()), uuid);
    Uuid made = Uuid::make();
    EXPECT_EQ(Uuid::parse(made.string()), made);
}

TEST(UuidTest, ParseRejectsOtherForms) {
    for (const char* text :
         {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5BD9CB469FA16570867728950E",
          "0F8FAD5B-D9CB-469F-A165-70867728950G", "0F8FAD5B_D9CB-469F-A165-70867728950E",
          "{0F8FAD5B-D9CB-469F-A165-70867728950E}", "0F8FAD5B-D9CB-469F-A165-70867728950E0"}) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

}  // namespace
}  // namespace orvo
