/*
 * Builds tokens and derives their expiry and base64 text on demand. Only the payload bytes are
 * stored, so the text form is decoded when set and encoded again when read.
 */
#include "sso/core/HXMToken.h"

#include <cmath>

#include "sso/core/HXFEncoding.h"

std::shared_ptr<HXMToken> HXMToken::tokenWithPrincipal(std::shared_ptr<HXFPrincipal> principal,
                                                       orvo::Date creationDate,
                                                       std::optional<orvo::Data> tokenData) {
    auto token = std::make_shared<HXMToken>();
    token->setPrincipal(std::move(principal));
    token->setCreationDate(creationDate);
    token->setTokenData(std::move(tokenData));
    return token;
}

std::shared_ptr<HXMToken> HXMToken::tokenWithPrincipal(std::shared_ptr<HXFPrincipal> principal,
                                                       orvo::Date creationDate,
                                                       HXFText tokenString) {
    auto token =
        tokenWithPrincipal(std::move(principal), creationDate, std::optional<orvo::Data>());
    token->setTokenString(tokenString);
    return token;
}

std::optional<orvo::Date> HXMToken::expirationDate() const {
    if (expirationDate_) {
        return expirationDate_;
    }
    if (!creationDate_) {
        return std::nullopt;
    }
    // Computed on each read, so a new creation date moves it: 1000 gives 1300.
    return orvo::Date(creationDate_->secondsSince1970() + kHXMTokenLifetime);
}

std::optional<std::string> HXMToken::tokenString() const {
    return tokenData_ ? HXFEncodeBase64(*tokenData_) : std::nullopt;
}

void HXMToken::setTokenString(HXFText text) {
    // No text clears the payload.
    tokenData_ = text ? HXFDecodeBase64(*text) : std::nullopt;
}

std::uint64_t HXMMillisecondsSince1970(orvo::Date date) {
    const double milliseconds = std::floor(date.secondsSince1970() * 1000.0);
    // 1.2345 seconds give 1234. Negative values must not reach the cast, which is undefined for
    // them.
    return milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0;
}
