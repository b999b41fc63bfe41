/*
 * Builds the sign-in token's fields and seals them in an envelope. initWithRequest sets the
 * account, application, date and nonce; createEncryptionHashWithKeycode then adds the password
 * proof. In the old format the proof encrypts those values, so it must come after them and after
 * the format flag is set. parametersDictionary reads this state, xmlTokenSourceString turns it
 * into text, and tokenEnvelopeWithPublicKey encrypts the text and wraps the key. Nothing rebuilds
 * the proof when the nonce, date or flag changes later.
 */
#include "sso/core/HXMInitialToken.h"

#include <algorithm>
#include <array>

#include "platform/core/Clock.h"
#include "platform/core/Locale.h"
#include "platform/core/PropertyList.h"
#include "platform/security/SecureRandom.h"
#include "sso/core/HXFCrypt.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMCryptographProtocol.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMSystemInfoProtocol.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, and a plain char above 127 can be negative.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> xmlText(const orvo::Value& value) {
    const auto bytes = orvo::PropertyList::write(value, orvo::PropertyList::Format::Xml);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// Missing and empty text are both left out, so a field written through here has content.
void putText(orvo::Dictionary& fields, const char* key, const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        fields[key] = orvo::Value(*text);
    }
}

}  // namespace

// Only a missing password gives none at once; an empty one still goes to the digest. Lowering the
// case fixes the hex form whatever case the digest helpers use.
std::optional<std::string> HXMPasswordHash(HXFText password, bool oldFormat) {
    if (!password) {
        return std::nullopt;
    }
    const auto digest =
        oldFormat ? HXFMD5AsString(password)
                  : HXFSHA256AsString(std::span(
                        reinterpret_cast<const std::uint8_t*>(password->data()), password->size()));
    return digest ? std::optional(lowerCased(*digest)) : std::nullopt;
}

std::shared_ptr<HXMInitialToken> HXMInitialToken::initialTokenWithRequest(
    std::shared_ptr<HXMBaseAuthenticationRequest> request, HXFText) {
    return initialTokenWithRequest(std::move(request));
}

std::shared_ptr<HXMInitialToken> HXMInitialToken::initialTokenWithRequest(
    std::shared_ptr<HXMBaseAuthenticationRequest> request) {
    auto token = std::make_shared<HXMInitialToken>();
    token->initWithRequest(std::move(request));
    return token;
}

HXMInitialToken::HXMInitialToken() {
    setCreationDate(orvo::Clock::wall());
}

// A null request leaves the principal and application identity as they were, but the date and
// nonce are still renewed. Calling this again makes a proof built earlier in the old format
// disagree with the fields sent.
void HXMInitialToken::initWithRequest(std::shared_ptr<HXMBaseAuthenticationRequest> request) {
    request_ = std::move(request);
    if (request_) {
        setPrincipal(HXFPrincipal::principalWithUserName(request_->userName(), request_->realm()));
        appID_ = request_->appID();
        appIDKey_ = request_->appIDKey();
    }
    setCreationDate(orvo::Clock::wall());
    setNonce(makeNonce());
}

// Joins four bytes with the first as the highest and clears the top bit, keeping the number in 0
// to 2147483647. Bytes 80 00 00 01 (hex) become 1, and the text "1" is what gets hashed.
std::string HXMInitialToken::makeNonce() {
    std::array<std::uint8_t, 4> bytes{};
    std::uint32_t number = 0;
    if (orvo::SecureRandom::fill(bytes)) {
        number = (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                  std::uint32_t{bytes[2]} << 8 | bytes[3]) &
                 0x7FFFFFFFu;
    }
    return lowerCased(HXFMD5AsString(std::to_string(number)).value_or(""));
}

// Fills just one of two members, chosen by the format flag: a plain password hash, or the
// encrypted old-format proof. parametersDictionary picks by the same flag, so switching it
// afterwards means calling this again.
void HXMInitialToken::createEncryptionHashWithKeycode(HXFText password) {
    if (!shouldUseOldEncryptionFormat_) {
        encryptionHash_ = HXMPasswordHash(password, false);
        return;
    }
    orvo::Dictionary proof;
    const auto user = principal() ? principal()->userName() : std::nullopt;
    auto factory = HXMFactory::defaultFactory();
    auto info = factory ? factory->systemInfo() : nullptr;
    const std::optional<std::string> device =
        info ? std::optional(info->uniqueDeviceIdentifier()) : std::nullopt;
    // Each value is added only if the one before it was there: a token without a device identifier
    // proves the user alone, even when it has a nonce and a date. With no user the dictionary
    // stays empty and is still encrypted.
    if (user) {
        proof["b"] = *user;
        if (device) {
            proof["h"] = *device;
            if (nonce()) {
                proof["o"] = *nonce();
                if (creationDate()) {
                    proof["d"] = orvo::Value(
                        static_cast<unsigned long long>(HXMMillisecondsSince1970(*creationDate())));
                }
            }
        }
    }
    const auto text = xmlText(orvo::Value(proof));
    // The raw 16-byte MD5 digest serves directly as the AES-128 key, not its hex text.
    const auto key = HXFMD5(password);
    if (!text || !key) {
        // Clears a proof from an earlier call, which parametersDictionary would otherwise go on
        // sending.
        encryptionHashInOldFormat_.reset();
        return;
    }
    const orvo::Data bytes(text->begin(), text->end());
    encryptionHashInOldFormat_ = HXFAES128_ECB_Encrypt(bytes, *key, kHXFCryptOptionPKCS7Padding);
}

// Gives an empty dictionary unless both user and realm are non-empty, so fields are never sent
// without an account.
orvo::Dictionary HXMInitialToken::parametersDictionary() const {
    const auto user = principal() ? principal()->userName() : std::nullopt;
    const auto realm = principal() ? principal()->realm() : std::nullopt;
    if (!user || user->empty() || !realm || realm->empty()) {
        return {};
    }
    orvo::Dictionary fields;
    fields["a"] = shouldUseOldEncryptionFormat_ ? kHXMTokenOldVersion : kHXMTokenVersion;
    fields["b"] = *user;
    fields["c"] = *realm;
    // A token with no expiration date reports its creation time in "e" as well: created at 1000
    // ms, both "d" and "e" are 1000.
    const orvo::Date created = creationDate().value_or(orvo::Date());
    fields["d"] = static_cast<unsigned long long>(HXMMillisecondsSince1970(created));
    fields["e"] = static_cast<unsigned long long>(
        HXMMillisecondsSince1970(expirationDate().value_or(created)));
    addDeviceFacts(fields);
    fields["i"] = isDevicePwnd() ? "true" : "false";
    fields["l"] = kHXMLibraryVersion;
    if (appID_) {
        fields["m"] = orvo::Value(static_cast<long long>(*appID_));
    }
    putText(fields, "n", appIDKey_);
    putText(fields, "o", nonce());
    putText(fields, "t", jxKeyVersion_);
    // "sh" and "r" exclude each other, and a proof made for the other format is not sent.
    if (!shouldUseOldEncryptionFormat_ && encryptionHash_) {
        fields["sh"] = *encryptionHash_;
    }
    if (shouldUseOldEncryptionFormat_ && encryptionHashInOldFormat_) {
        fields["r"] = *encryptionHashInOldFormat_;
    }
    if (sessionToken_) {
        fields["q"] = *sessionToken_;
    }
    // Splits the identifier at its first underscore: "en_US" gives "lc" "en" and "lr" "US". With
    // no underscore, as in "de", substr takes the whole text for "lc" and "lr" is left out.
    const std::string locale = orvo::Locale::currentIdentifier();
    const auto underscore = locale.find('_');
    putText(fields, "lc", locale.substr(0, underscore));
    if (underscore != std::string::npos) {
        putText(fields, "lr", locale.substr(underscore + 1, 2));
    }
    putText(fields, "tz", orvo::Locale::currentTimeZoneIdentifier());
    return fields;
}

// Without a factory or system-info service these five fields are missing, while the rest of the
// token is still built.
void HXMInitialToken::addDeviceFacts(orvo::Dictionary& fields) const {
    auto factory = HXMFactory::defaultFactory();
    auto info = factory ? factory->systemInfo() : nullptr;
    if (!info) {
        return;
    }
    putText(fields, "f", info->IPAddress());
    putText(fields, "g", info->MACAddress());
    putText(fields, "h", info->uniqueDeviceIdentifier());
    putText(fields, "j", info->deviceModel());
    putText(fields, "k", info->systemVersion());
}

// Drops line feeds and tabs wherever they stand, inside values too; spaces and carriage returns
// stay. A "dict" tag, a line feed, a tab and a "key" tag end up side by side.
std::string HXMInitialToken::strippedPropertyListString(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    for (char c : text) {
        if (c != '\n' && c != '\t') {
            stripped += c;
        }
    }
    return stripped;
}

std::optional<std::string> HXMInitialToken::xmlTokenSourceString() const {
    const auto text = xmlText(orvo::Value(parametersDictionary()));
    return text ? std::optional(strippedPropertyListString(*text)) : std::nullopt;
}

// PKCS#7 always adds 1 to 16 bytes, so 100 bytes of text become 112, and so do 96. The key must be
// 16 bytes long.
std::optional<orvo::Data> HXMInitialToken::encryptSourceTokenWithRandomKey(
    const orvo::Data& key) const {
    const auto text = tokenSourceString();
    if (!text) {
        return std::nullopt;
    }
    const orvo::Data bytes(text->begin(), text->end());
    return HXFAES128_ECB_Encrypt(bytes, key, kHXFCryptOptionPKCS7Padding);
}

// Plain concatenation, ciphertext first, with no length or separator: 112 bytes and a 256-byte key
// make 368. A reader has to know the key's length to split them.
std::optional<orvo::Data> HXMInitialToken::envelopEncryptedSourceToken(
    const std::optional<orvo::Data>& encrypted, const std::optional<orvo::Data>& key) {
    if (!encrypted || !key) {
        HXF_LOG_ERROR("Invalid parameters");
        return std::nullopt;
    }
    orvo::Data joined = *encrypted;
    joined.insert(joined.end(), key->begin(), key->end());
    return joined;
}

// None means that the ciphertext or key is missing; a missing key version gives an empty
// dictionary instead, so callers must tell the two apart. "ex" appears only when a subclass
// overrides identifier() to return a name.
std::optional<orvo::Dictionary> HXMInitialToken::envelopEncryptedSourceToken(
    const std::optional<orvo::Data>& encrypted, const std::optional<orvo::Data>& key,
    const std::optional<orvo::Data>& signature) const {
    if (!encrypted || !key) {
        HXF_LOG_ERROR("Invalid parameters");
        return std::nullopt;
    }
    orvo::Dictionary envelope;
    if (!jxKeyVersion_) {
        return envelope;
    }
    envelope["t"] = *jxKeyVersion_;
    envelope["enc"] = *encrypted;
    envelope["ek"] = *key;
    const auto name = identifier();
    if (name) {
        envelope["ex"] = *name;
    }
    if (signature) {
        envelope["si"] = *signature;
    }
    return envelope;
}

// A new key is drawn on each call, so two envelopes of the same token differ. If encrypting or
// wrapping fails, the none is passed on and envelopEncryptedSourceToken logs it and returns none.
std::optional<orvo::Dictionary> HXMInitialToken::tokenEnvelopeWithPublicKey(
    const std::optional<orvo::PublicKey>& publicKey) const {
    auto factory = HXMFactory::defaultFactory();
    auto cryptograph = factory ? factory->cryptograph() : nullptr;
    if (!cryptograph) {
        return std::nullopt;
    }
    const auto key = cryptograph->randomBytesWithSize(kHXFAES128_KeySizeAndDataMultiple);
    if (!key) {
        return std::nullopt;
    }
    const auto encrypted = encryptSourceTokenWithRandomKey(*key);
    const auto wrapped = cryptograph->encryptDataWithKey(*key, publicKey);
    return envelopEncryptedSourceToken(encrypted, wrapped, std::nullopt);
}

// One pass over the input, so the ampersands it writes are not escaped again. Text that is already
// escaped does change: &lt; comes out as &amp;lt;, so apply this once.
std::string HXMInitialToken::stringWithReplacedXMLSpecialCharactersFromString(
    std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}
