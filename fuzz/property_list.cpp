// The property-list reader (XML and binary), and the writer on what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto value = orvo::PropertyList::parse(bytes)) {
        (void)orvo::PropertyList::write(*value, orvo::PropertyList::Format::Binary);
        (void)orvo::PropertyList::write(*value, orvo::PropertyList::Format::Xml);
    }
    return 0;
}
