// orvo::detail::BinaryPropertyListKeys (internal to platform/core): a check of a binary property
// list's dictionary keys made on the raw bytes, before the property-list library reads them.
//
// The library stops the process when it hands out a key that holds U+0000, so such bytes must
// never reach it. holdNul() walks the object table only as far as it is well formed: anything out
// of bounds is left for the library to refuse. Stateless; any thread.
#pragma once

#include <string_view>

namespace orvo::detail {

class BinaryPropertyListKeys {
public:
    // True when `bytes` is a binary property list with a dictionary key that holds U+0000, or
    // whose tables point at the same key bytes more often than any well-formed file does.
    static bool holdNul(std::string_view bytes);
};

}  // namespace orvo::detail
