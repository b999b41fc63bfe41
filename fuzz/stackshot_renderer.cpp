// The hang report's renderer of stackshot records. The first byte says how many memory-status
// priority entries (0 to 3) are taken from the end of the input; the rest are the records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/MemoryStatus.h"
#include "platform/kernel/ProcessNames.h"
#include "stallwatchd/StackshotRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Entry = orvo::MemoryStatus::Entry;
    static const bool fixed = [] {
        stallwatch::setPageSizeForTesting(4096);
        orvo::MemoryStatus::useFixtureForTesting({}, 42);
        orvo::ProcessNames::setNameForTesting(5, "app");
        return true;
    }();
    (void)fixed;
    if (size == 0) {
        return 0;
    }
    std::size_t count = data[0] % 4;
    std::size_t length = size - 1;
    count = std::min(count, length / sizeof(Entry));
    length -= count * sizeof(Entry);
    std::vector<Entry> entries(count);
    if (count > 0) {
        std::memcpy(entries.data(), data + 1 + length, count * sizeof(Entry));
    }
    std::vector<std::uint8_t> records(data + 1, data + 1 + length);  // exact bounds for ASan
    std::string out;
    stallwatch::ImageDictionary images;
    stallwatch::stackshotDescription(out, records.data(), records.size(), entries.size(),
                                     entries.data(), images);
    return 0;
}
