/*
 * Typed reads and writes on one attribute dictionary. A getter looks its key up without inserting,
 * checks that the stored value is of the kind asked for, and otherwise falls back to none, 0,
 * false or, for the match limit, 1. A setter overwrites the entry under its key. Dates, the
 * certificate, the generic text and the match limit have code of their own here; plain text,
 * bytes, numbers and flags share the private helpers at the end.
 */
#include "sso/core/HXMKeychainItemInfo.h"

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainCertificates.h"

// These take their names from the platform keychain and are defined here, so the header needs no
// keychain include.
const char* const HXMKeychainItemInfo::kKeyClass = orvo::kKeychainClass;
const char* const HXMKeychainItemInfo::kKeyAccessGroup = orvo::kKeychainAccessGroup;
const char* const HXMKeychainItemInfo::kKeyLabel = orvo::kKeychainLabel;
const char* const HXMKeychainItemInfo::kKeyAccount = orvo::kKeychainAccount;
const char* const HXMKeychainItemInfo::kKeyService = orvo::kKeychainService;
const char* const HXMKeychainItemInfo::kKeyValueData = orvo::kKeychainValueData;
const char* const HXMKeychainItemInfo::kKeyReturnData = orvo::kKeychainReturnData;
const char* const HXMKeychainItemInfo::kKeyReturnAttributes = orvo::kKeychainReturnAttributes;
const char* const HXMKeychainItemInfo::kKeyReturnRef = orvo::kKeychainReturnRef;

std::shared_ptr<HXMKeychainItemInfo> HXMKeychainItemInfo::keychainItemInfo() {
    return std::make_shared<HXMKeychainItemInfo>();
}

// The new object holds its own copy of the dictionary. A null pointer gives a null result, which
// callers must check before use.
std::shared_ptr<HXMKeychainItemInfo> HXMKeychainItemInfo::keychainItemInfoWithAttributes(
    const orvo::Dictionary* attributes) {
    return attributes ? std::make_shared<HXMKeychainItemInfo>(*attributes) : nullptr;
}

// The one single-attribute setter that can take an entry out; dropping another attribute means
// replacing the whole dictionary.
void HXMKeychainItemInfo::setAccessGroup(HXFText group) {
    if (group) {
        attributeDictionary_[kKeyAccessGroup] = std::string(*group);
    } else {
        attributeDictionary_.erase(kKeyAccessGroup);
    }
}

// An entry under this key that is not a date reads as none, just like a missing one.
std::optional<orvo::Date> HXMKeychainItemInfo::creationDate() const {
    const auto found = attributeDictionary_.find(kHXMKeychainCreationDate);
    return found != attributeDictionary_.end() && found->second.date()
               ? std::optional(*found->second.date())
               : std::nullopt;
}

// Passing none keeps an earlier date; it does not clear it.
void HXMKeychainItemInfo::setCreationDate(std::optional<orvo::Date> date) {
    if (date) {
        attributeDictionary_[kHXMKeychainCreationDate] = *date;
    }
}

std::optional<orvo::Date> HXMKeychainItemInfo::modificationDate() const {
    const auto found = attributeDictionary_.find(kHXMKeychainModificationDate);
    return found != attributeDictionary_.end() && found->second.date()
               ? std::optional(*found->second.date())
               : std::nullopt;
}

void HXMKeychainItemInfo::setModificationDate(std::optional<orvo::Date> date) {
    if (date) {
        attributeDictionary_[kHXMKeychainModificationDate] = *date;
    }
}

// The bytes become characters one for one, with no check that they are valid text.
std::optional<std::string> HXMKeychainItemInfo::applicationTagString() const {
    const auto tag = applicationTag();
    return tag ? std::optional(std::string(tag->begin(), tag->end())) : std::nullopt;
}

// Stored as bytes rather than text, because applicationTag() reads this same entry and accepts
// only bytes.
void HXMKeychainItemInfo::setApplicationTagString(HXFText tag) {
    if (tag) {
        attributeDictionary_[kHXMKeychainApplicationTag] = orvo::Data(tag->begin(), tag->end());
    }
}

// Accepts both forms the entry may have: text is returned as it is, bytes are turned into text.
// generic() sees only the bytes form, so the two getters can differ on a dictionary filled from
// outside.
std::optional<std::string> HXMKeychainItemInfo::genericString() const {
    const auto found = attributeDictionary_.find(kHXMKeychainGeneric);
    if (found == attributeDictionary_.end()) {
        return std::nullopt;
    }
    if (const std::string* stored = found->second.text()) {
        return *stored;
    }
    const orvo::Data* bytes = found->second.data();
    return bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

// Writes the bytes form, which generic() can read too.
void HXMKeychainItemInfo::setGenericString(HXFText text) {
    if (text) {
        attributeDictionary_[kHXMKeychainGeneric] = orvo::Data(text->begin(), text->end());
    }
}

// The certificate is parsed from its DER bytes on each call, so keep the result when it is needed
// repeatedly.
std::optional<orvo::Certificate> HXMKeychainItemInfo::valueRef() const {
    const auto bytes = data(orvo::kKeychainValueRef);
    return bytes ? orvo::Certificate::fromDer(*bytes) : std::nullopt;
}

void HXMKeychainItemInfo::setValueRef(const std::optional<orvo::Certificate>& certificate) {
    if (certificate) {
        attributeDictionary_[orvo::kKeychainValueRef] = certificate->der();
    }
}

// A missing entry means one match. The keychain's text constant for "all" maps back to
// kHXMKeychainMatchLimitAll; a number is returned as it is, and a value that is neither counts as
// 1.
std::uint64_t HXMKeychainItemInfo::returnLimit() const {
    const auto found = attributeDictionary_.find(orvo::kKeychainMatchLimit);
    if (found == attributeDictionary_.end()) {
        return 1;
    }
    if (found->second.text() && *found->second.text() == orvo::kKeychainMatchLimitAll) {
        return kHXMKeychainMatchLimitAll;
    }
    return found->second.unsignedValue().value_or(1);
}

// The "all" marker is stored as the keychain's own text constant, not as a number, and
// returnLimit() undoes this. A limit of 5 is stored as the number 5 and reads back as 5.
void HXMKeychainItemInfo::setReturnLimit(std::uint64_t limit) {
    if (limit == kHXMKeychainMatchLimitAll) {
        attributeDictionary_[orvo::kKeychainMatchLimit] = orvo::kKeychainMatchLimitAll;
    } else {
        attributeDictionary_[orvo::kKeychainMatchLimit] = static_cast<std::uint32_t>(limit);
    }
}

std::optional<std::string> HXMKeychainItemInfo::text(std::string_view key) const {
    const auto found = attributeDictionary_.find(key);
    return found != attributeDictionary_.end() && found->second.text()
               ? std::optional(*found->second.text())
               : std::nullopt;
}

std::optional<orvo::Data> HXMKeychainItemInfo::data(std::string_view key) const {
    const auto found = attributeDictionary_.find(key);
    return found != attributeDictionary_.end() && found->second.data()
               ? std::optional(*found->second.data())
               : std::nullopt;
}

// A result of 0 can mean a stored 0, a missing entry or a value that is not a number.
std::uint32_t HXMKeychainItemInfo::number(std::string_view key) const {
    const auto found = attributeDictionary_.find(key);
    const auto value =
        found != attributeDictionary_.end() ? found->second.unsignedValue() : std::nullopt;
    return static_cast<std::uint32_t>(value.value_or(0));
}

bool HXMKeychainItemInfo::flag(std::string_view key) const {
    const auto found = attributeDictionary_.find(key);
    return found != attributeDictionary_.end() && found->second.asBool().value_or(false);
}

// None returns without touching the dictionary, so the earlier value survives. The key is copied
// into a std::string because the dictionary must own its keys.
void HXMKeychainItemInfo::setTextIgnoringNone(std::string_view key, HXFText text) {
    if (text) {
        attributeDictionary_[std::string(key)] = std::string(*text);
    }
}

void HXMKeychainItemInfo::setDataIgnoringNone(std::string_view key, HXFBytes bytes) {
    if (bytes) {
        attributeDictionary_[std::string(key)] = orvo::Data(bytes->begin(), bytes->end());
    }
}
