/*
 * Seals and opens byte strings with AES-256-GCM. Both directions share startCipher() and
 * transform() and differ in when the tag is handled: sealing reads it after the final step,
 * opening must supply it before.
 */
#include "platform/keychain/KeychainCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <memory>

namespace orvo {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'O', 'K', 'C', '1'};
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 4 + 12 + 16 = 32 bytes, which is also the size of an envelope with empty contents.
constexpr std::size_t kOverhead = kMagic.size() + kNonceSize + kTagSize;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

bool randomBytes(std::uint8_t* bytes, std::size_t size) {
    return RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

// Feeds the magic as additional authenticated data.
bool authenticateMagic(EVP_CIPHER_CTX* context) {
    int ignored = 0;
    return EVP_CipherUpdate(context, nullptr, &ignored, kMagic.data(),
                            static_cast<int>(kMagic.size())) == 1;
}

// The order matters: the cipher is chosen first, then the nonce length, and only then are key and
// nonce loaded. The -1 keeps the direction set by the first call. The key size is tested first
// because OpenSSL reads the key through a bare pointer with no length.
bool startCipher(EVP_CIPHER_CTX* context, const Data& key, const std::uint8_t* nonce,
                 bool encrypt) {
    return key.size() == KeychainCipher::kKeySize &&
           EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                             encrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
           EVP_CipherInit_ex(context, nullptr, nullptr, key.data(), nonce, -1) == 1 &&
           authenticateMagic(context);
}

// Runs the cipher over input into output (same size; GCM is a stream mode).
bool transform(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::size_t size,
               std::uint8_t* output) {
    int written = 0;
    // Empty contents skip the update; the final step still runs and covers the magic.
    if (size > 0 &&
        EVP_CipherUpdate(context, output, &written, input, static_cast<int>(size)) != 1) {
        return false;
    }
    int finalWritten = 0;
    // When encrypting, this step completes the tag; when decrypting, it compares the tag and fails
    // on a mismatch.
    return EVP_CipherFinal_ex(context, output + written, &finalWritten) == 1;
}

}  // namespace

std::optional<Data> KeychainCipher::makeKey() {
    Data key(kKeySize);
    if (!randomBytes(key.data(), key.size())) {
        return std::nullopt;
    }
    return key;
}

std::optional<Data> KeychainCipher::seal(const Data& key, const Data& plaintext) {
    // The parts are written in place. For 100 bytes of plaintext the envelope has 132: nonce at 4,
    // ciphertext at 16, tag at 116.
    Data envelope(kOverhead + plaintext.size());
    std::copy(kMagic.begin(), kMagic.end(), envelope.begin());
    std::uint8_t* nonce = envelope.data() + kMagic.size();
    std::uint8_t* ciphertext = nonce + kNonceSize;
    std::uint8_t* tag = ciphertext + plaintext.size();
    auto context = newContext();
    // Each envelope gets a new nonce, because repeating one under the same key breaks GCM.
    if (!context || !randomBytes(nonce, kNonceSize) ||
        !startCipher(context.get(), key, nonce, true) ||
        !transform(context.get(), plaintext.data(), plaintext.size(), ciphertext) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) {
        return std::nullopt;
    }
    return envelope;
}

std::optional<Data> KeychainCipher::open(const Data& key, const Data& envelope) {
    // The size test comes first: it keeps the magic comparison inside the buffer and the
    // subtraction below from wrapping.
    if (envelope.size() < kOverhead ||
        !std::equal(kMagic.begin(), kMagic.end(), envelope.begin())) {
        return std::nullopt;
    }
    const std::uint8_t* nonce = envelope.data() + kMagic.size();
    const std::uint8_t* ciphertext = nonce + kNonceSize;
    const std::size_t size = envelope.size() - kOverhead;
    // Copied because the control call takes a pointer to non-const data.
    Data tag(ciphertext + size, ciphertext + size + kTagSize);
    Data plaintext(size);
    auto context = newContext();
    if (!context || !startCipher(context.get(), key, nonce, false) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        !transform(context.get(), ciphertext, size, plaintext.data())) {
        // The bytes decrypted so far are dropped, so unauthenticated plaintext never reaches the
        // caller.
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace orvo
