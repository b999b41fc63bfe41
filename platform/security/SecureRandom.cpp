/*
 * Fills a buffer in pieces of at most INT_MAX bytes, because RAND_bytes takes an int length; an
 * empty buffer succeeds without a call.
 */
#include "platform/security/SecureRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace orvo {

bool SecureRandom::fill(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), INT_MAX);
        if (RAND_bytes(bytes.data(), static_cast<int>(chunk)) != 1) {
            return false;
        }
        bytes = bytes.subspan(chunk);
    }
    return true;
}

}  // namespace orvo
