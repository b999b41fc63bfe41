// Hexadecimal test vectors as byte buffers.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Value.h"

// Takes two digits at a time, so "0aff" gives the bytes 10 and 255. A single digit left at the end
// is skipped.
inline orvo::Data hexBytes(std::string_view hex) {
    orvo::Data bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

inline orvo::Data textBytes(std::string_view text) {
    return orvo::Data(text.begin(), text.end());
}
