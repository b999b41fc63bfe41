/*
 * Gives random bytes and PKCS#1 public-key encryption through the platform, answers none on
 * failure, and refuses all signing.
 */
#include "sso/core/HXMMobileCryptograph.h"

#include "platform/security/SecureRandom.h"
#include "sso/core/HXFLog.h"

std::optional<orvo::Data> HXMMobileCryptograph::randomBytesWithSize(std::uint64_t size) {
    orvo::Data bytes(size);
    if (!orvo::SecureRandom::fill(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<orvo::Data> HXMMobileCryptograph::encryptDataWithKey(
    const orvo::Data& data, const std::optional<orvo::PublicKey>& key) {
    // The size test lets through data exactly as long as the block; PKCS#1 padding needs room too,
    // so encryption can still fail below and yield none.
    if (data.empty() || !key || data.size() > key->blockSize()) {
        HXF_LOG_ERROR("Invalid parameters");
        return std::nullopt;
    }
    auto sealed = key->encryptPkcs1(data);
    if (!sealed) {
        HXF_LOG_ERROR("Failed to encrypt random key with public key. Status - %d", -1);
    }
    return sealed;
}

std::optional<orvo::Data> HXMMobileCryptograph::signatureForDataWithKey(const orvo::Data&) {
    HXF_LOG_ERROR("Invalid parameters");
    return std::nullopt;
}
