// orvo::KeychainCipher: the sealed envelope of the keychain file, AES-256-GCM on OpenSSL.
//
// A sealed envelope is the four bytes "OKC1", a fresh random 12-byte nonce, the ciphertext and
// the 16-byte authentication tag; the four leading bytes are authenticated with the contents.
// Keys are 32 bytes from OpenSSL's random generator. Failures (no randomness, a wrong key, a
// damaged or truncated envelope) are empty results. Stateless; call from any thread.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/core/Value.h"

namespace orvo {

class KeychainCipher {
public:
    static constexpr std::size_t kKeySize = 32;

    static std::optional<Data> makeKey();
    static std::optional<Data> seal(const Data& key, const Data& plaintext);
    static std::optional<Data> open(const Data& key, const Data& envelope);
};

}  // namespace orvo
