// HXMSSOToken: the ticket-granting token of a successful sign-in: the server's "pt" bytes,
// decrypted with a key only a client that knows the password, the device identifier and the
// initial token's creation time and nonce can derive (SHA-1 of their concatenation with the
// format version, first 16 bytes; AES-128-ECB with PKCS#7), and read as a property list with
// the account "b", realm "c", expiry "e" (milliseconds since 1970) and session token "q".
//
// Neither the key, the password hash, the ciphertext nor the session token is ever logged.
// Used on one thread at a time; no locks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sso/core/HXMKeychainItemInfo.h"
#include "sso/core/HXMToken.h"

class HXMSSOToken : public HXMToken {
public:
    static std::shared_ptr<HXMSSOToken> tokenWithCreationDate(orvo::Date creationDate,
                                                              HXFText nonce, HXFBytes data,
                                                              HXFText password, bool oldFormat);
    static std::shared_ptr<HXMSSOToken> tokenWithKeychainTokenInfo(const HXMKeychainItemInfo& info);
    static std::shared_ptr<HXMSSOToken> tokenWithToken(const HXMSSOToken& token,
                                                       std::optional<orvo::Data> data);

    std::optional<orvo::Data> encryptionKeyWithKeyCode(HXFText password, bool oldFormat) const;
    std::optional<orvo::Dictionary> tokenDictionaryWithKeyCode(HXFText password,
                                                               bool oldFormat) const;
    bool validateTokenWithKeyCode(HXFText password, bool oldFormat) const;

    const std::optional<std::string>& sessionToken() const { return sessionToken_; }
    void setSessionToken(HXFText token) { sessionToken_ = passvane::ownedText(token); }
    std::optional<orvo::Date> recentAuthenticationDate() const { return recentAuthentication_; }
    void setRecentAuthenticationDate(std::optional<orvo::Date> d) { recentAuthentication_ = d; }
    bool isShared() const { return isShared_; }
    void setIsShared(bool shared) { isShared_ = shared; }

private:
    std::optional<std::string> sessionToken_;
    std::optional<orvo::Date> recentAuthentication_;
    bool isShared_ = false;
};
