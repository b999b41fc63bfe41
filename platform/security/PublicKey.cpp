/*
 * Wraps a reference-counted OpenSSL key and encrypts single RSA blocks with it. encryptPkcs1()
 * relies on isRsa() and blockSize() to refuse unsuitable input before it sets up an OpenSSL
 * context.
 */
#include "platform/security/PublicKey.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace orvo {

namespace {

// Room that PKCS#1 v1.5 padding takes in every block.
constexpr std::size_t kPkcs1Overhead = 11;

}  // namespace

// Takes an extra reference, which the shared pointer's deleter gives back, so the caller's own
// reference is untouched. The key must not be null.
PublicKey PublicKey::adopt(evp_pkey_st* key) {
    EVP_PKEY_up_ref(key);
    return PublicKey(std::shared_ptr<evp_pkey_st>(key, EVP_PKEY_free));
}

bool PublicKey::isRsa() const {
    return EVP_PKEY_get_base_id(key_.get()) == EVP_PKEY_RSA;
}

std::size_t PublicKey::blockSize() const {
    const int size = EVP_PKEY_get_size(key_.get());
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::optional<Data> PublicKey::encryptPkcs1(std::span<const std::uint8_t> plainText) const {
    // With a 2048-bit key the block is 256 bytes: 245 bytes of text just fit, 246 are refused.
    if (!isRsa() || plainText.size() + kPkcs1Overhead > blockSize()) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key_.get(), nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_encrypt_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
        return std::nullopt;
    }
    Data out(blockSize());
    // Goes in as the room available and comes back as the bytes written.
    std::size_t length = out.size();
    if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plainText.data(), plainText.size()) <=
        0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

Data PublicKey::der() const {
    unsigned char* bytes = nullptr;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so it is copied and freed
    // here.
    const int length = i2d_PUBKEY(key_.get(), &bytes);
    if (length <= 0) {
        return {};
    }
    Data out(bytes, bytes + length);
    OPENSSL_free(bytes);
    return out;
}

}  // namespace orvo
