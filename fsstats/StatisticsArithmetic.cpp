/*
 * Turns raw counts and histogram answers into the figures that are reported. The fold table gives,
 * for each request type, the key pattern, the buckets to read and where each slot begins; fold()
 * goes through a filled answer by that table.
 */
#include "fsstats/StatisticsArithmetic.h"

#include <limits>

std::uint64_t roundToSignificantDigits(std::uint64_t value, unsigned digits) {
    if (value == 0) {
        return 0;
    }
    unsigned decimalDigits = 0;
    for (auto rest = value; rest != 0; rest /= 10) {
        ++decimalDigits;
    }
    if (decimalDigits < digits) {
        return value;
    }
    const unsigned k = decimalDigits - digits;
    if (k > 19) {
        return 0;  // beyond the largest power of ten in 64 bits
    }
    std::uint64_t power = 1;
    for (unsigned i = 0; i < k; ++i) {
        power *= 10;
    }
    auto quotient = value / power;
    const auto remainder = value - quotient * power;
    // With power 1 half of it is 0, so without the first test a value that already has the wanted
    // digits would go up by one. For 2 digits, 1171 gives quotient 11 and remainder 71, hence 12
    // and then 1200.
    if (power > 1 && remainder >= power / 2) {
        ++quotient;
    }
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Rounding up can pass 64 bits: 2^64 - 1 to one digit gives quotient 2 with power 10^19.
    if (quotient > kMax / power) {
        return kMax;
    }
    return quotient * power;
}

const std::vector<HistogramFold>& histogramFolds() {
    static const std::vector<HistogramFold> folds = {
        {4, "ExtentsCount%d", 42, {0, 1, 2, 3, 4, 5}},
        {8, "NameSize%d", 51, {0, 2, 4, 6, 8, 10}},
        {9, "XattrSize%d", 42, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {12, "SymLinkSize%d", 42, {0, 4, 5, 6, 7}},
        {7, "Valence%d", 42, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {5, "ExtentsSize%d", 42, {0, 13, 15, 18, 21, 29}},
        {6, "FileSize%d", 42, {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 18}},
        {10, "FreeExtentSize%d", 42, {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 14, 16, 17, 19}},
    };
    return folds;
}

std::vector<std::uint64_t> fold(const HistogramFold& fold, const FileSystemInfoRequest& answer) {
    std::vector<std::uint64_t> slots(fold.slotStarts.size(), 0);
    std::size_t slot = 0;
    for (std::uint32_t bucket = 0; bucket < fold.buckets; ++bucket) {
        // Slot starts must ascend. For NameSize, buckets 0 and 1 go to slot 1 and buckets 10 to 50
        // to slot 6.
        while (slot + 1 < fold.slotStarts.size() && bucket >= fold.slotStarts[slot + 1]) {
            ++slot;
        }
        slots[slot] += answer.word(bucket);
    }
    return slots;
}
