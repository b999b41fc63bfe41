// HXMMobileCryptograph: the cryptograph of this system (orvo::SecureRandom, orvo::PublicKey).
// Refusals log "Invalid parameters" (ERROR). Stateless; any thread.
#pragma once

#include "sso/core/HXMCryptographProtocol.h"

class HXMMobileCryptograph : public HXMCryptographProtocol {
public:
    std::optional<orvo::Data> randomBytesWithSize(std::uint64_t size) override;
    // None for empty data, no key, or data longer than the key's block.
    std::optional<orvo::Data> encryptDataWithKey(
        const orvo::Data& data, const std::optional<orvo::PublicKey>& key) override;
    // There is no device identity (and so no private key) in this system: always none.
    std::optional<orvo::Data> signatureForDataWithKey(const orvo::Data& data) override;
};
