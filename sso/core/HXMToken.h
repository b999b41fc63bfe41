// HXMToken: the base of the single-sign-on library's tokens: whose token (a principal), when it
// was made and expires (300 seconds after creation unless another date is stored), its opaque
// payload (also readable as base64 text) and its nonce.
//
// A token is built and read on one thread (the main thread in this system); no locks.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "sso/core/HXFPrincipal.h"
#include "sso/core/HXFTypes.h"

inline constexpr double kHXMTokenLifetime = 300.0;

class HXMToken {
public:
    virtual ~HXMToken() = default;

    static std::shared_ptr<HXMToken> tokenWithPrincipal(std::shared_ptr<HXFPrincipal> principal,
                                                        orvo::Date creationDate,
                                                        std::optional<orvo::Data> tokenData);
    static std::shared_ptr<HXMToken> tokenWithPrincipal(std::shared_ptr<HXFPrincipal> principal,
                                                        orvo::Date creationDate,
                                                        HXFText tokenString);

    const std::shared_ptr<HXFPrincipal>& principal() const { return principal_; }
    void setPrincipal(std::shared_ptr<HXFPrincipal> principal) {
        principal_ = std::move(principal);
    }
    std::optional<orvo::Date> creationDate() const { return creationDate_; }
    void setCreationDate(std::optional<orvo::Date> date) { creationDate_ = date; }
    std::optional<orvo::Date> expirationDate() const;
    void setExpirationDate(std::optional<orvo::Date> date) { expirationDate_ = date; }
    const std::optional<orvo::Data>& tokenData() const { return tokenData_; }
    void setTokenData(std::optional<orvo::Data> data) { tokenData_ = std::move(data); }
    std::optional<std::string> tokenString() const;
    void setTokenString(HXFText text);
    const std::optional<std::string>& nonce() const { return nonce_; }
    void setNonce(HXFText nonce) { nonce_ = passvane::ownedText(nonce); }

private:
    std::shared_ptr<HXFPrincipal> principal_;
    std::optional<orvo::Date> creationDate_;
    std::optional<orvo::Date> expirationDate_;
    std::optional<orvo::Data> tokenData_;
    std::optional<std::string> nonce_;
};

// Milliseconds since 1970 of a date, the fraction cut off (0 for dates before 1970).
std::uint64_t HXMMillisecondsSince1970(orvo::Date date);
