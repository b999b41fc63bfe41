// HXMCryptographProtocol: the single-sign-on library's cryptograph: secure random bytes, RSA
// encryption with PKCS#1 v1.5 padding, and raw RSA signatures (which need a device identity's
// private key; this system has none, so the operation always refuses).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/Value.h"
#include "platform/security/PublicKey.h"

class HXMCryptographProtocol {
public:
    virtual ~HXMCryptographProtocol() = default;

    virtual std::optional<orvo::Data> randomBytesWithSize(std::uint64_t size) = 0;
    virtual std::optional<orvo::Data> encryptDataWithKey(
        const orvo::Data& data, const std::optional<orvo::PublicKey>& key) = 0;
    virtual std::optional<orvo::Data> signatureForDataWithKey(const orvo::Data& data) = 0;
};
