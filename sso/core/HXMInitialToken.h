// HXMInitialToken: the token a sign-in sends: the account, realm, device facts, application
// identity, nonce and password proof, written as one line of XML property-list text and sealed
// for the realm's server in an envelope {"t", "enc", "ek", "ex"}: "enc" is the text under a fresh
// AES-128 key (ECB, PKCS#7), "ek" that key under the server's RSA key (PKCS#1 v1.5).
//
// The nonce is 32 lower-case hex digits: the MD5 of a decimal number drawn from the secure
// random generator. Device facts come from the factory's system-info service; the locale and
// time zone from orvo::Locale. The fields and the text are computed afresh on every call.
// The password proof is never logged. Used on one thread at a time; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/security/PublicKey.h"
#include "sso/core/HXMBaseAuthenticationRequest.h"
#include "sso/core/HXMToken.h"

inline constexpr const char* kHXMTokenVersion = "2.0";
inline constexpr const char* kHXMTokenOldVersion = "1.0";
inline constexpr const char* kHXMLibraryVersion = "2.5.1";

class HXMInitialToken : public HXMToken {
public:
    // The password takes no part in what the token sends (see createEncryptionHashWithKeycode).
    static std::shared_ptr<HXMInitialToken> initialTokenWithRequest(
        std::shared_ptr<HXMBaseAuthenticationRequest> request, HXFText password);
    static std::shared_ptr<HXMInitialToken> initialTokenWithRequest(
        std::shared_ptr<HXMBaseAuthenticationRequest> request);

    HXMInitialToken();
    ~HXMInitialToken() override = default;
    // initWithRequest: principal, application identity and nonce from the request.
    virtual void initWithRequest(std::shared_ptr<HXMBaseAuthenticationRequest> request);

    void createEncryptionHashWithKeycode(HXFText password);
    virtual orvo::Dictionary parametersDictionary() const;
    std::optional<std::string> xmlTokenSourceString() const;
    std::optional<std::string> tokenSourceString() const { return xmlTokenSourceString(); }
    static std::string strippedPropertyListString(std::string_view text);

    std::optional<orvo::Dictionary> tokenEnvelopeWithPublicKey(
        const std::optional<orvo::PublicKey>& publicKey) const;
    std::optional<orvo::Data> encryptSourceTokenWithRandomKey(const orvo::Data& key) const;
    static std::optional<orvo::Data> envelopEncryptedSourceToken(
        const std::optional<orvo::Data>& encrypted, const std::optional<orvo::Data>& key);
    std::optional<orvo::Dictionary> envelopEncryptedSourceToken(
        const std::optional<orvo::Data>& encrypted, const std::optional<orvo::Data>& key,
        const std::optional<orvo::Data>& signature) const;

    virtual std::optional<std::string> identifier() const { return std::nullopt; }
    bool isDevicePwnd() const { return false; }
    bool canRecoverFailureWithError() const { return false; }
    bool shouldProceedWithAuthentication() const { return false; }
    static std::string stringWithReplacedXMLSpecialCharactersFromString(std::string_view text);

    std::optional<std::int64_t> appID() const { return appID_; }
    void setAppID(std::optional<std::int64_t> id) { appID_ = id; }
    const std::optional<std::string>& appIDKey() const { return appIDKey_; }
    void setAppIDKey(HXFText key) { appIDKey_ = passvane::ownedText(key); }
    const std::optional<std::string>& jxKeyVersion() const { return jxKeyVersion_; }
    void setJxKeyVersion(HXFText version) { jxKeyVersion_ = passvane::ownedText(version); }
    const std::optional<std::string>& sessionToken() const { return sessionToken_; }
    void setSessionToken(HXFText token) { sessionToken_ = passvane::ownedText(token); }
    const std::optional<std::string>& encryptionHash() const { return encryptionHash_; }
    const std::optional<orvo::Data>& encryptionHashInOldFormat() const {
        return encryptionHashInOldFormat_;
    }
    bool shouldUseOldEncryptionFormat() const { return shouldUseOldEncryptionFormat_; }
    void setShouldUseOldEncryptionFormat(bool old) { shouldUseOldEncryptionFormat_ = old; }
    const std::shared_ptr<HXMBaseAuthenticationRequest>& request() const { return request_; }

private:
    void addDeviceFacts(orvo::Dictionary& fields) const;
    static std::string makeNonce();

    std::optional<std::int64_t> appID_;
    std::optional<std::string> appIDKey_;
    std::optional<std::string> jxKeyVersion_ = std::string(kHXMTokenOldVersion);
    std::optional<std::string> sessionToken_;
    std::optional<std::string> encryptionHash_;
    std::optional<orvo::Data> encryptionHashInOldFormat_;
    bool shouldUseOldEncryptionFormat_ = false;
    std::shared_ptr<HXMBaseAuthenticationRequest> request_;
};

// Lower-case hex SHA-256 of the password's UTF-8 bytes, or (old format) of its MD5; none when no
// digest can be made. Shared by the initial token and the ticket-granting token's key.
std::optional<std::string> HXMPasswordHash(HXFText password, bool oldFormat);
