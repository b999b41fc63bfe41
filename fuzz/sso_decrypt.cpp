// The single-sign-on library's string decryption: the first line is the pass text, the rest the
// Base64 cipher text; and the raw data decryption under the first 16 bytes as key data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "sso/core/HXCStringEncryption.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool rooted = [] {
        std::string pattern = "/tmp/orvo-fuzz-sso-XXXXXX";
        return ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1) == 0;
    }();
    (void)rooted;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto pass = input.substr(0, newline);
    const auto cipher =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    (void)HXCDecryptString(cipher, pass);
    if (size > 16) {
        (void)HXCDecryptData(std::span<const std::uint8_t>(data + 16, size - 16),
                             std::span<const std::uint8_t>(data, 16));
    }
    return 0;
}
