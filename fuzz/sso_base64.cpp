// The single-sign-on library's Base64 decoder, and its encoder on what it decoded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "sso/core/HXFEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = HXFDecodeBase64(text); bytes && !bytes->empty()) {
        (void)HXFEncodeBase64(std::span<const std::uint8_t>(*bytes));
    }
    return 0;
}
