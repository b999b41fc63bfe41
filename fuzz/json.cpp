// The JSON reader, and the writer on what it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = orvo::Json::parse(text);
    if (value) {
        const auto again = orvo::Json::parse(orvo::Json::write(*value));
        if (!again) {
            std::abort();  // what the writer writes, the reader reads
        }
    }
    return 0;
}
