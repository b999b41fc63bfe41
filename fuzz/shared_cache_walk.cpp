// The image walk over a shared-cache file: the input is the start of the file, padded with zeros
// to the smallest size a cache has, and every segment reported is turned into its report line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stallwatchd/reports/SharedCacheWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(std::max(size, stallwatch::kSharedCacheMinimumSize), 0);
    std::copy(data, data + size, file.begin());
    std::string out;
    (void)stallwatch::sharedCacheIterate(file.data(), file.size(),
                                         [&out](const stallwatch::SharedCacheImage& image,
                                                const stallwatch::SharedCacheSegment& segment) {
                                             stallwatch::sharedCacheImageLine(out, 0x1000, image,
                                                                              segment);
                                         });
    return 0;
}
