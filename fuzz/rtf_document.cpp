// The user-interface layer's RTF reader, over the documents an app ships.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/RtfDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orvo::RtfDocument::textOf(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
