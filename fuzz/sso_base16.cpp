// The single-sign-on library's Base16 decoder, and its encoder on what it decoded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sso/core/HXFEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = HXFDecodeBase16(text)) {
        (void)HXFEncodeBase16(std::span<const std::uint8_t>(*bytes));
    }
    (void)HXFDecodeObscuredString(std::span<const std::uint8_t>(data, size));
    return 0;
}
