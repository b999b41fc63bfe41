// orvo::StatisticsSink: the statistics service. A value pushed to a distribution key adds one
// sample to that key's distribution; a scalar set for a key replaces the key's last value.
//
// Records are appended, one JSON object per line, to the file filePath() under the device root
// ("<root>/var/db/statistics/values.jsonl"), for example
//   {"key":"com.tolvane.stallwatch.runloop.+Velmar","kind":"distribution","value":1520.5}
//   {"key":"com.tolvane.FileSystemInfo.x","kind":"scalar","value":42}
// The folder is created 0700 and the file 0600; each record is one write(2) on a descriptor opened
// with O_APPEND, so records of several threads and processes never interleave. Readers take the
// samples of a distribution in file order and the last record of a scalar key as its value.
//
// Errors: a key that is empty, longer than kMaxKeyLength bytes or not valid text for a record (a
// control character), and a value that is not finite, are refused with EINVAL in
// kPosixErrorDomain; a file that cannot be opened or written gives its errno. Nothing is retried.
//
// Threads: every member may be called from any thread; the sink holds no state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class StatisticsSink {
public:
    static constexpr std::size_t kMaxKeyLength = 512;

    enum class Kind { distribution, scalar };
    struct Record {
        Kind kind = Kind::distribution;
        std::string key;
        double value = 0;

        friend bool operator==(const Record&, const Record&) = default;
    };

    static Status pushValue(std::string_view key, double value);
    static Status setScalar(std::string_view key, std::int64_t value);

    static std::string filePath();
    // Every record of the file in file order; a missing file is an empty list. Lines that are not
    // records (a torn or foreign line) are passed over.
    static Result<std::vector<Record>> readAll();
    // The samples pushed to one distribution key, in order.
    static Result<std::vector<double>> samples(std::string_view key);
};

}  // namespace orvo
