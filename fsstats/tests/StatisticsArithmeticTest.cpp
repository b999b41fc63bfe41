/*
 * Checks the arithmetic behind the reported figures without a task or a provider. Rounding is
 * driven by a table of value, digits and result; folding is driven by an answer whose words are
 * known, so that each slot's sum can be worked out by hand. Both parts also use values near the
 * top of 32 bits, and rounding goes up to the top of 64.
 */
#include "fsstats/StatisticsArithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

TEST(Rounding, ToSignificantDigits) {
    struct Case {
        std::uint64_t value;
        unsigned digits;
        std::uint64_t rounded;
    };
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Halves round up: to two digits the unit of 12,345 is 1,000, giving 12,000, while 12,500
    // gives 13,000. At the 64-bit maximum, about 1.8447e19, two digits round down and fit, but
    // four would need 1.845e19, which does not, so the maximum is returned. With no digit kept the
    // next power of ten is 1e20, and the value is below half of it, so the result is 0.
    const Case cases[] = {
        {0, 2, 0},
        {7, 2, 7},
        {149, 2, 150},
        {144, 2, 140},
        {1'234'567, 3, 1'230'000},
        {99'999, 2, 100'000},
        {12'345, 2, 12'000},
        {12'500, 2, 13'000},
        {999, 3, 999},
        {10, 2, 10},
        {7, 0, 10},  // no digit kept: the next power of ten when at least half of it
        // near 2^31 and 2^32, where 32-bit arithmetic would wrap
        {2'147'483'647, 2, 2'100'000'000},
        {2'147'483'647, 3, 2'150'000'000},
        {2'147'483'648, 1, 2'000'000'000},
        {4'294'967'295, 2, 4'300'000'000},
        {4'294'967'295, 3, 4'290'000'000},
        {4'294'967'295, 9, 4'294'967'300},
        {4'294'967'296, 10, 4'294'967'296},
        {4'250'000'000, 2, 4'300'000'000},
        // at the top of 64 bits rounding saturates
        {kMax, 2, 18'000'000'000'000'000'000ull},
        {kMax, 4, kMax},
        {kMax, 20, kMax},
        {kMax, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundToSignificantDigits(c.value, c.digits), c.rounded)
            << c.value << " to " << c.digits;
    }
}

TEST(Folding, EveryHistogramFoldsIntoItsSlots) {
    FileSystemInfoRequest answer;
    answer.prepare(4);
    EXPECT_EQ(answer.type(), 4u);
    EXPECT_EQ(answer.version(), 1u);
    for (std::size_t j = 0; j < FileSystemInfoRequest::kAnswerWords; ++j) {
        answer.setWord(j, static_cast<std::uint32_t>(j + 1));
    }
    // Word j holds j + 1, so sums can be checked by hand. For type 4 the first five words stand
    // alone and the last slot adds words 5 to 41: 6 + 7 + ... + 42 = 903 - 15 = 888. Type 8 adds
    // words in pairs first: 1 + 2 = 3, 3 + 4 = 7.
    const std::map<std::uint32_t, std::vector<std::uint64_t>> expected = {
        {4, {1, 2, 3, 4, 5, 888}},
        {8, {3, 7, 11, 15, 19, 1271}},
        {9, {1, 2, 3, 4, 5, 6, 7, 8, 867}},
        {12, {10, 5, 6, 7, 875}},
        {7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 858}},
        {5, {91, 29, 51, 60, 204, 468}},
        {6, {1, 2, 3, 9, 6, 7, 8, 9, 10, 11, 12, 13, 45, 35, 732}},
        {10, {1, 2, 3, 4, 5, 6, 7, 17, 21, 12, 27, 31, 17, 37, 713}},
    };
    std::vector<std::uint32_t> order;
    for (const auto& histogram : histogramFolds()) {
        order.push_back(histogram.type);
        EXPECT_EQ(fold(histogram, answer), expected.at(histogram.type)) << histogram.type;
    }
    // The order is part of the contract, because the task issues its histogram requests in this
    // sequence.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 8, 9, 12, 7, 5, 6, 10}));

    for (std::size_t j = 0; j < FileSystemInfoRequest::kAnswerWords; ++j) {
        answer.setWord(j, 0xFFFFFFFFu);
    }
    // The last slot of type 4 adds 37 words, here 158,913,789,915 in all, far beyond 32 bits.
    EXPECT_EQ(fold(histogramFolds()[0], answer).back(), 37ull * 0xFFFFFFFFull)
        << "sums are kept in 64 bits";
}

}  // namespace
