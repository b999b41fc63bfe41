// HXMServiceTicket: the service ticket handed to the host app: "HXMTKN" followed by base64 of a
// zlib stream (level 9) of the one-line XML text of a fresh initial-token envelope that carries
// the session token. Every call of tokenString() seals a new envelope with a new AES key.
// Used on one thread at a time; no locks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/security/PublicKey.h"
#include "sso/core/HXMInitialToken.h"
#include "sso/core/HXMSSOToken.h"

inline constexpr const char* kHXMServiceTicketPrefix = "HXMTKN";

class HXMServiceTicket {
public:
    using InitialTokenClass = std::function<std::shared_ptr<HXMInitialToken>()>;

    static std::shared_ptr<HXMServiceTicket> serviceTicketWithRequest(
        const std::shared_ptr<HXMBaseAuthenticationRequest>& request, const HXMSSOToken& ssoToken,
        const InitialTokenClass& initialTokenClass);

    std::optional<std::string> tokenString() const;

    const std::shared_ptr<HXMInitialToken>& initialToken() const { return initialToken_; }
    const std::optional<orvo::PublicKey>& publicKey() const { return publicKey_; }
    void setPublicKey(std::optional<orvo::PublicKey> key) { publicKey_ = std::move(key); }

private:
    std::shared_ptr<HXMInitialToken> initialToken_;
    std::optional<orvo::PublicKey> publicKey_;
};
