/*
 * Encrypts and decrypts data and strings with three chained DES steps in ECB mode. Encryption runs
 * encrypt, decrypt, encrypt under the first half of the caller's key data, a shared middle key and
 * the second half; decryption undoes this in reverse. The string functions take the key data from
 * the MD5 of the pass text, put the text through the obscured encoding before encrypting, and
 * carry the result as Base64. A failed step logs and returns nothing, and its callers log again,
 * so one failure can leave several lines in the log.
 */
#include "sso/core/HXCStringEncryption.h"

#include <span>

#include "platform/defaults/PreferenceStore.h"
#include "sso/core/HXFConversions.h"
#include "sso/core/HXFCrypt.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXFLogSettings.h"

namespace {

// Two DES keys of 8 bytes, which is also the length of an MD5 digest.
constexpr std::size_t kKeyDataSize = 16;
constexpr std::size_t kDesKeySize = kHXFDES_ECB_KeySizeAndDataMultiple;

// Overwrites the bytes through a volatile pointer, so the zeroing is not dropped as a dead store.
void wipe(std::uint8_t* bytes, std::size_t size) {
    volatile std::uint8_t* target = bytes;
    for (std::size_t i = 0; i < size; ++i) {
        target[i] = 0;
    }
}

// Zeroes the bytes of a data or text value where they lie; other kinds of value are left as they
// are.
void wipe(orvo::Value& value) {
    if (const orvo::Data* data = value.data()) {
        wipe(const_cast<std::uint8_t*>(data->data()), data->size());
    } else if (const std::string* text = value.text()) {
        wipe(reinterpret_cast<std::uint8_t*>(const_cast<char*>(text->data())), text->size());
    }
}

// Gives -1 for a character that is not a hexadecimal digit, so callers can test the sign.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Exactly 16 hexadecimal digits, nothing before, between or after them.
bool parseHexKey(const std::string& text, orvo::Data& key) {
    if (text.size() != 2 * kDesKeySize) {
        return false;
    }
    key.assign(kDesKeySize, 0);
    for (std::size_t i = 0; i < kDesKeySize; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // A bad digit may turn up after some bytes are already decoded, so the partial key is
            // zeroed and the caller gets an empty buffer.
            wipe(key.data(), key.size());
            key.clear();
            return false;
        }
        // For example, the digits 1F give 1 * 16 + 15 = 31.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The setting, read straight from the preference store (current user, any host) whatever the
// home-directory access switch says. False for a setting that is not a key.
bool configuredSharedKey(std::optional<orvo::Value> setting, orvo::Data& key) {
    bool valid = false;
    if (const orvo::Data* data = setting->data(); data && data->size() == kDesKeySize) {
        key = *data;
        valid = true;
    } else if (const std::string* text = setting->text()) {
        valid = parseHexKey(*text, key);
    }
    // The key has been copied out by now, so this copy of the setting is zeroed whether or not it
    // was valid.
    wipe(*setting);
    return valid;
}

// One DES step under the middle key, whose buffer is wiped as soon as the step is done.
std::optional<orvo::Data> withSharedKey(HXFBytes data, bool encrypt) {
    orvo::Data key;
    HXCFillSharedKey(key);
    auto result = encrypt ? HXFDES_ECB_Encrypt(data, key) : HXFDES_ECB_Decrypt(data, key);
    HXCClearSharedKey(key);
    return result;
}

// The caller must make sure that 8 bytes follow the offset; the size check in threeSteps does so
// for offsets 0 and 8.
std::span<const std::uint8_t> keyPart(std::span<const std::uint8_t> keyData, std::size_t first) {
    return keyData.subspan(first, kDesKeySize);
}

// The three steps of either direction: outer key, middle key (the other way), other outer key.
std::optional<orvo::Data> threeSteps(HXFBytes data, HXFBytes keyData, bool encrypt) {
    // Longer key data is accepted, but just its first 16 bytes are used.
    if (!keyData || keyData->size() < kKeyDataSize) {
        HXF_LOG_ERROR("Wrong size of the key data.");
        return std::nullopt;
    }
    // With halves A and B and middle key S, encryption is E(A), D(S), E(B), so decryption has to
    // be D(B), E(S), D(A). That is why the offsets swap with the direction and the middle step
    // gets the opposite flag.
    const auto firstKey = keyPart(*keyData, encrypt ? 0 : kDesKeySize);
    const auto thirdKey = keyPart(*keyData, encrypt ? kDesKeySize : 0);
    const auto first =
        encrypt ? HXFDES_ECB_Encrypt(data, firstKey) : HXFDES_ECB_Decrypt(data, firstKey);
    if (!first) {
        HXF_LOG_ERROR("First step is failed");
        return std::nullopt;
    }
    const auto second = withSharedKey(*first, !encrypt);
    if (!second) {
        HXF_LOG_ERROR("Second step is failed");
        return std::nullopt;
    }
    auto third =
        encrypt ? HXFDES_ECB_Encrypt(*second, thirdKey) : HXFDES_ECB_Decrypt(*second, thirdKey);
    if (!third) {
        HXF_LOG_ERROR("Third step is failed");
        return std::nullopt;
    }
    return third;
}

// 0 stays 0, 1 and 8 give 8, and 9 gives 16.
std::uint64_t roundedUpToDesBlocks(std::uint64_t size) {
    return (size + kDesKeySize - 1) / kDesKeySize * kDesKeySize;
}

}  // namespace

// Reads the setting anew on each call, so a change applies from the next middle step on. Without a
// setting the buffer gets the default key; with a malformed one it is left empty and does not fall
// back to the default.
void HXCFillSharedKey(orvo::Data& buffer) {
    auto setting = orvo::PreferenceStore::value(
        kHXCPreferencesKeySharedKey, kHXFLogPreferencesAppID,
        orvo::PreferenceStore::User::current(), orvo::PreferenceStore::Host::any());
    // Clearing a vector does not overwrite its storage, so an old key is zeroed first.
    if (buffer.size() == kDesKeySize) {
        wipe(buffer.data(), buffer.size());
    }
    buffer.clear();
    if (!setting) {
        buffer.assign(kHXCDefaultSharedKey.begin(), kHXCDefaultSharedKey.end());
        return;
    }
    if (!configuredSharedKey(std::move(setting), buffer)) {
        HXF_LOG_ERROR("The shared key setting is neither 8 bytes nor 16 hexadecimal digits");
    }
}

// Acts on a buffer of exactly 8 bytes and leaves other sizes untouched, so a second call does
// nothing.
void HXCClearSharedKey(orvo::Data& buffer) {
    if (buffer.size() != kDesKeySize) {
        return;
    }
    wipe(buffer.data(), buffer.size());
    buffer.clear();
}

std::optional<orvo::Data> HXCEncryptData(HXFBytes data, HXFBytes keyData) {
    return threeSteps(data, keyData, true);
}

std::optional<orvo::Data> HXCDecryptData(HXFBytes data, HXFBytes keyData) {
    return threeSteps(data, keyData, false);
}

std::optional<orvo::Data> HXCEncryptStringAsData(HXFText text, HXFText passText) {
    const auto key = HXFMD5(passText);
    if (!key) {
        HXF_LOG_ERROR("Failed to generate encryption key");
        return std::nullopt;
    }
    // Twice the text's size in whole blocks: 5 bytes ask for at least 16, 9 bytes for at least 32,
    // and a missing text for 0.
    const std::uint64_t minimum = 2 * roundedUpToDesBlocks(text ? text->size() : 0);
    const auto obscured = HXFEncodeObscuredString(text, minimum);
    if (!obscured) {
        HXF_LOG_ERROR("Failed to generate obscured string");
        return std::nullopt;
    }
    auto encrypted = HXCEncryptData(*obscured, *key);
    if (!encrypted) {
        HXF_LOG_ERROR("Failed to encrypt data");
        return std::nullopt;
    }
    return encrypted;
}

std::optional<std::string> HXCEncryptString(HXFText text, HXFText passText) {
    const auto encrypted = HXCEncryptStringAsData(text, passText);
    if (!encrypted) {
        HXF_LOG_ERROR("Failed to encrypt data");
        return std::nullopt;
    }
    auto encoded = HXFEncodeBase64(*encrypted);
    if (!encoded) {
        HXF_LOG_ERROR("Failed encoding Base64 string");
        return std::nullopt;
    }
    return encoded;
}

// Undoes HXCEncryptString layer by layer, so the order is fixed: Base64, then the three DES steps,
// then the obscured encoding.
std::optional<std::string> HXCDecryptString(HXFText base64, HXFText passText) {
    const auto key = HXFMD5(passText);
    if (!key) {
        HXF_LOG_ERROR("Failed to generate encryption key");
        return std::nullopt;
    }
    const auto bytes = HXFDecodeBase64(base64);
    if (!bytes) {
        HXF_LOG_ERROR("Failed decoding Base64 string");
        return std::nullopt;
    }
    const auto plain = HXCDecryptData(*bytes, *key);
    if (!plain) {
        HXF_LOG_ERROR("Failed to decrypt data");
        return std::nullopt;
    }
    auto text = HXFDecodeObscuredString(*plain);
    if (!text) {
        HXF_LOG_ERROR("Failed decode obscured string");
        return std::nullopt;
    }
    return text;
}
