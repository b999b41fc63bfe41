/*
 * Checks compiling and searching with regular expressions over UTF-8 text. Patterns go through
 * make, which gives an expression or an error; the expression then answers matches or firstMatch,
 * which reports byte ranges and captured texts. One compiled expression must also serve several
 * threads at once.
 */
#include "platform/core/RegularExpression.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/support/ResultMatchers.h"

namespace orvo {
namespace {

using Options = RegularExpression::Options;
using testing::IsOk;
using Range = RegularExpression::Range;

TEST(RegularExpressionTest, MatchesSearchesAnywhere) {
    struct Case {
        const char* pattern;
        Options options;
        const char* text;
        bool matches;
    };
    // In "build 12 of 345" the search passes over 12, which is too short, and goes on to 345. The
    // accented letter shows that ignoring case reaches beyond ASCII.
    const Case cases[] = {
        {"b+", Options::None, "aabbbcc", true},
        {"[0-9]{3}", Options::None, "build 12 of 345", true},
        {"^abc$", Options::None, "xabc", false},
        {"^abc$", Options::None, "abc", true},
        {"ABC", Options::None, "xabcx", false},
        {"ABC", Options::CaseInsensitive, "xabcx", true},
        {"caf\xC3\xA9", Options::CaseInsensitive, "CAF\xC3\x89!", true},
        {"x", Options::None, "", false},
    };
    for (const Case& c : cases) {
        Result<RegularExpression> expression = RegularExpression::make(c.pattern, c.options);
        ASSERT_THAT(expression, IsOk()) << c.pattern;
        EXPECT_EQ(expression->matches(c.text), c.matches) << c.pattern << " in " << c.text;
    }
}

TEST(RegularExpressionTest, InvalidPatternIsAnError) {
    for (const char* pattern : {"(", "a{2,1}", "[z-a]", "*"}) {
        const Result<RegularExpression> expression = RegularExpression::make(pattern);
        ASSERT_THAT(expression, ::testing::Not(IsOk())) << pattern;
        EXPECT_EQ(expression.error().domain, kRegularExpressionErrorDomain);
        EXPECT_NE(expression.error().code, 0);
        EXPECT_TRUE(expression.error().userInfo.count(kLocalizedDescriptionKey)) << pattern;
    }
}

TEST(RegularExpressionTest, FirstMatchGivesByteRangesAndGroups) {
    auto expression = RegularExpression::make("\xC3\xA9(\\d+)(x)?");
    ASSERT_TRUE(expression);
    // The literals are split before the digits because "\xA9123" would be read as one hex escape.
    std::optional<RegularExpression::Match> match = expression->firstMatch(
        "a\xC3\xA9"
        "123b \xC3\xA9"
        "9x");
    ASSERT_TRUE(match);
    ASSERT_EQ(match->ranges.size(), 3u);
    // A range is a start and a length in bytes: "a" is byte 0, the accented letter takes bytes 1
    // and 2, and the digits start at 3, so the whole match is 2 + 3 = 5 bytes long.
    EXPECT_EQ(match->ranges[0], (Range{1, 5}));
    EXPECT_EQ(match->ranges[1], (Range{3, 3}));
    // A group that took no part has no value, which differs from an empty match. The later text
    // ending in "9x" would fill it, but only the first match counts.
    EXPECT_EQ(match->ranges[2], std::nullopt);
    EXPECT_EQ(match->groups[0],
              "\xC3\xA9"
              "123");
    EXPECT_EQ(match->groups[1], "123");
    EXPECT_EQ(match->groups[2], std::nullopt);
    EXPECT_FALSE(expression->firstMatch("no digits"));
}

TEST(RegularExpressionTest, OneExpressionServesManyThreads) {
    auto expression = RegularExpression::make("id=(\\d+)");
    ASSERT_TRUE(expression);
    std::vector<std::thread> threads;
    std::vector<char> agreed(8, 0);  // not vector<bool>: each thread writes its own byte
    for (std::size_t t = 0; t < agreed.size(); ++t) {
        // The index is captured by value because the loop changes it; everything else is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int i = 0; i < 200; ++i) {
                // Each thread searches its own numbers, 3000 to 3199 for thread 3, so a result
                // mixed up between threads cannot pass unnoticed.
                std::string number = std::to_string(t * 1000 + static_cast<std::size_t>(i));
                auto match = expression->firstMatch("x id=" + number + " y");
                ok = ok && match && match->groups[1] == number;
            }
            agreed[t] = ok ? 1 : 0;
        });
    }
    // The results may be read only after every thread has finished writing.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(agreed, std::vector<char>(agreed.size(), 1));
}

}  // namespace
}  // namespace orvo
