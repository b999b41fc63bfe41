// The task's arithmetic: rounding to significant digits and folding histogram buckets into the
// reported slots. Values are 64-bit; rounding saturates at the largest value instead of wrapping,
// and sums of buckets are formed in 64 bits. Plain functions; call them from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "fsstats/FileSystemInfoProvider.h"

// 0 stays 0; a value with fewer digits than n stays as it is; otherwise the value rounded half
// up to n significant digits (with n = 0, to the next power of ten when at least half of it).
std::uint64_t roundToSignificantDigits(std::uint64_t value, unsigned digits);

struct HistogramFold {
    std::uint32_t type;
    const char* keyFormat;  // "NameSize%d": slot i (from 1) under the name with the number i
    std::uint32_t buckets;
    std::vector<std::uint32_t> slotStarts;  // first bucket of each slot; the last runs to the end
};

// The eight histogram requests in the order the worker issues them: 4, 8, 9, 12, 7, 5, 6, 10.
const std::vector<HistogramFold>& histogramFolds();

// The slots of one answer, slot 1 first.
std::vector<std::uint64_t> fold(const HistogramFold& fold, const FileSystemInfoRequest& answer);
