#include <gtest/gtest.h>

#include <limits>

#include "platform/core/TextValues.h"

namespace {

TEST(TextValues, TruthValues) {
    const std::pair<const char*, bool> cases[] = {
        {"YES", true},    {"yes", true},   {"True", true}, {"t", true},  {"1", true},
        {"9", true},      {" \n y", true}, {"+007", true}, {"-1", true}, {"NO", false},
        {"false", false}, {"0", false},    {"000", false}, {"", false},  {"  ", false},
        {"x", false},     {"-", false},    {"0.5", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(orvo::textBoolValue(text), expected) << '"' << text << '"';
    }
}

TEST(TextValues, IntegersFromTheStart) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    const std::pair<const char*, std::int64_t> cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12.9", 12},
        {"99999999999999999999", kMax},
        {"-99999999999999999999", kMin},
        {"18446744073709551617", kMax},  // 2^64 + 1: saturates, never wraps around to 1
        {"-18446744073709551617", kMin},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(orvo::textIntegerValue(text), expected) << '"' << text << '"';
    }
}

TEST(TextValues, Reals) {
    EXPECT_DOUBLE_EQ(orvo::textRealValue(" 2.5kg"), 2.5);
    EXPECT_DOUBLE_EQ(orvo::textRealValue("-1e3"), -1000.0);
    EXPECT_DOUBLE_EQ(orvo::textRealValue("none"), 0.0);
}

}  // namespace
