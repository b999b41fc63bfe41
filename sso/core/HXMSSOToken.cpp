/*
 * Turns the encrypted bytes of a sign-in reply into a token and can later check that a password
 * still opens it. Key derivation feeds decryption, and decryption feeds both creation and
 * validation, so the token must already hold its nonce, creation date and data before either can
 * work. Creation copies the expiry, session token and principal out of the decrypted fields;
 * validation decrypts again and compares those fields with what the token holds.
 */
#include "sso/core/HXMSSOToken.h"

#include "platform/core/PropertyList.h"
#include "sso/core/HXFCrypt.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMInitialToken.h"
#include "sso/core/HXMSystemInfoProtocol.h"

namespace {

// A missing key, a value that is not text and an empty text all give none, so callers need a
// single check.
std::optional<std::string> textOf(const orvo::Dictionary& fields, const char* key) {
    const auto found = fields.find(key);
    return found != fields.end() && found->second.text() && !found->second.text()->empty()
               ? std::optional(*found->second.text())
               : std::nullopt;
}

}  // namespace

std::shared_ptr<HXMSSOToken> HXMSSOToken::tokenWithCreationDate(orvo::Date creationDate,
                                                                HXFText nonce, HXFBytes data,
                                                                HXFText password, bool oldFormat) {
    // All three inputs are examined before returning, so one failed call logs every input that is
    // empty.
    const bool noNonce = !nonce || nonce->empty();
    const bool noData = !data || data->empty();
    const bool noPassword = !password || password->empty();
    if (noNonce) {
        HXF_LOG_ERROR("Nonce value is empty");
    }
    if (noData) {
        HXF_LOG_ERROR("Data is empty");
    }
    if (noPassword) {
        HXF_LOG_ERROR("Key code is empty");
    }
    if (noNonce || noData || noPassword) {
        return nullptr;
    }
    // The nonce, data and creation date must be set before the decryption below, which reads them
    // from the token and not from the arguments. If a later step fails, the partly filled token is
    // simply dropped.
    auto token = std::make_shared<HXMSSOToken>();
    token->setNonce(nonce);
    token->setTokenData(orvo::Data(data->begin(), data->end()));
    token->setCreationDate(creationDate);
    token->setRecentAuthenticationDate(creationDate);
    const auto fields = token->tokenDictionaryWithKeyCode(password, oldFormat);
    if (!fields) {
        HXF_LOG_ERROR("Failed to create SSO token");
        return nullptr;
    }
    // The field counts milliseconds and orvo::Date takes seconds, so 5500 becomes 5.5. A missing
    // or non-numeric expiry does not stop creation; it counts as 0.
    const auto expiry = fields->find("e");
    const double milliseconds =
        expiry != fields->end() ? expiry->second.asReal().value_or(0.0) : 0.0;
    token->setExpirationDate(orvo::Date(milliseconds / 1000.0));
    const auto session = textOf(*fields, "q");
    if (!session) {
        HXF_LOG_ERROR("Session token is missing");
        return nullptr;
    }
    token->setSessionToken(*session);
    const auto user = textOf(*fields, "b");
    if (!user) {
        HXF_LOG_ERROR("User name is missing");
        return nullptr;
    }
    const auto realm = textOf(*fields, "c");
    if (!realm) {
        HXF_LOG_ERROR("Realm is missing");
        return nullptr;
    }
    token->setPrincipal(HXFPrincipal::principalWithUserName(*user, *realm));
    return token;
}

// The key depends on the exact order and text form of the joined parts, so any change here makes
// existing tokens undecryptable. oldFormat selects both the password hash and the version suffix,
// and must therefore be the same for a token each time it is opened.
std::optional<orvo::Data> HXMSSOToken::encryptionKeyWithKeyCode(HXFText password,
                                                                bool oldFormat) const {
    const auto hash = HXMPasswordHash(password, oldFormat);
    auto factory = HXMFactory::defaultFactory();
    auto info = factory ? factory->systemInfo() : nullptr;
    // Without a factory or system information the identifier stays empty, and the check below
    // refuses it instead of deriving a key from incomplete material.
    const std::string device = info ? info->uniqueDeviceIdentifier() : std::string();
    if (!creationDate() || !nonce() || !hash || device.empty()) {
        HXF_LOG_ERROR("Invalid parameters");
        return std::nullopt;
    }
    const std::string material = *hash + device +
                                 std::to_string(HXMMillisecondsSince1970(*creationDate())) +
                                 *nonce() + (oldFormat ? kHXMTokenOldVersion : kHXMTokenVersion);
    auto digest = HXFSHA1(material);
    if (!digest) {
        HXF_LOG_ERROR("Failed to generate key hash");
        return std::nullopt;
    }
    // SHA-1 yields 20 bytes and AES-128 takes 16, so the last four are dropped.
    digest->resize(16);
    return digest;
}

std::optional<orvo::Dictionary> HXMSSOToken::tokenDictionaryWithKeyCode(HXFText password,
                                                                        bool oldFormat) const {
    const auto key = encryptionKeyWithKeyCode(password, oldFormat);
    if (!key || !tokenData()) {
        HXF_LOG_ERROR("Invalid token or key code");
        return std::nullopt;
    }
    // A wrong password gives a wrong key, which normally shows up here as bad padding. Padding can
    // look right by chance; the property list parse below then has to reject the bytes.
    const auto plain = HXFAES128_ECB_Decrypt(*tokenData(), *key, kHXFCryptOptionPKCS7Padding);
    if (!plain) {
        // The ciphertext itself stays out of the log.
        HXF_LOG_ERROR("Failed to decrypt TGT: %@",
                      std::string("(") + std::to_string(tokenData()->size()) + " bytes)");
        return std::nullopt;
    }
    const auto parsed = orvo::PropertyList::parse(*plain);
    if (!parsed) {
        const orvo::Dictionary& info = parsed.error().userInfo;
        const auto text = info.find(orvo::kLocalizedDescriptionKey);
        HXF_LOG_ERROR("TGT format is not supported. %@",
                      text != info.end() ? text->second : orvo::Value(""));
        return std::nullopt;
    }
    // The root must be a dictionary. Any other root, such as an array, gives none without a log
    // line.
    const orvo::Dictionary* fields = parsed->dictionary();
    return fields ? std::optional(*fields) : std::nullopt;
}

bool HXMSSOToken::validateTokenWithKeyCode(HXFText password, bool oldFormat) const {
    const auto fields = tokenDictionaryWithKeyCode(password, oldFormat);
    if (!fields || !principal()) {
        return false;
    }
    const auto user = principal()->userName();
    // The name is compared only when the principal has one; an absent or empty name passes on to
    // the checks below.
    if (user && !user->empty() && textOf(*fields, "b") != user) {
        HXF_LOG_ERROR("Account names do not match");
        return false;
    }
    const auto expiry = fields->find("e");
    const double milliseconds =
        expiry != fields->end() ? expiry->second.asReal().value_or(0.0) : 0.0;
    // The dates are compared exactly. That works because the expiry is divided here just as it was
    // at creation, so equal milliseconds give equal dates.
    return textOf(*fields, "c") == principal()->realm() &&
           expirationDate() == orvo::Date(milliseconds / 1000.0) &&
           textOf(*fields, "q") == sessionToken();
}

// Restores only the encrypted data. The caller must set the nonce and creation date before the
// token can be decrypted, and the principal before it can be validated.
std::shared_ptr<HXMSSOToken> HXMSSOToken::tokenWithKeychainTokenInfo(
    const HXMKeychainItemInfo& info) {
    const auto data = info.generic();
    if (!data || data->empty()) {
        HXF_LOG_ERROR("Invalid keychain token info");
        return nullptr;
    }
    auto token = std::make_shared<HXMSSOToken>();
    token->setTokenData(*data);
    return token;
}

// Copies the other token's fields but takes the data from the caller; with none, the copy cannot
// be decrypted. The shared flag is not carried over and starts as false.
std::shared_ptr<HXMSSOToken> HXMSSOToken::tokenWithToken(const HXMSSOToken& other,
                                                         std::optional<orvo::Data> data) {
    auto token = std::make_shared<HXMSSOToken>();
    token->setNonce(other.nonce());
    token->setSessionToken(other.sessionToken());
    token->setCreationDate(other.creationDate());
    token->setExpirationDate(other.expirationDate());
    token->setRecentAuthenticationDate(other.recentAuthenticationDate());
    token->setPrincipal(other.principal());
    token->setTokenData(std::move(data));
    return token;
}
