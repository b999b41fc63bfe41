// orvo::PublicKey: a public key taken from a certificate, with RSA PKCS#1 v1.5 encryption.
//
// Keys are immutable values backed by OpenSSL 3 and may be shared between threads. encrypt()
// seals one block: for an RSA key of n bytes at most n - 11 bytes of plain text, giving n bytes
// of cipher text with fresh random padding on every call. A key that is not RSA, or plain text
// that is too long, gives none; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/core/Value.h"

struct evp_pkey_st;

namespace orvo {

class PublicKey {
public:
    // The key of an OpenSSL key object; the key takes one reference of its own.
    static PublicKey adopt(evp_pkey_st* key);

    bool isRsa() const;
    // The size of one cipher-text block (the modulus size for RSA).
    std::size_t blockSize() const;
    std::optional<Data> encryptPkcs1(std::span<const std::uint8_t> plainText) const;
    // The key in DER SubjectPublicKeyInfo form.
    Data der() const;

    evp_pkey_st* handle() const { return key_.get(); }

private:
    explicit PublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}

    std::shared_ptr<evp_pkey_st> key_;
};

}  // namespace orvo
