// HXMKeychainItemInfo: one dictionary of keychain attributes and query options, with a typed
// property for each attribute the library knows; item description, query and search result
// alike.
//
// Setters follow one rule per property: a none value is ignored for most, removes the entry for
// the access group, and the numbers and flags (creator, type, the invisible, negative and
// permanent flags, the return options) are always stored. Reading an absent entry gives none,
// 0 or NO, and 1 for the match limit. The value reference of a certificate item is the
// certificate (kept in the dictionary as its DER bytes, the form the keychain takes).
//
// A value object: copies are independent. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/security/Certificate.h"
#include "sso/core/HXFTypes.h"

// Attribute keys the platform keychain does not name itself.
inline constexpr const char* kHXMKeychainCreationDate = "creationDate";
inline constexpr const char* kHXMKeychainModificationDate = "modificationDate";
inline constexpr const char* kHXMKeychainDescription = "description";
inline constexpr const char* kHXMKeychainComment = "comment";
inline constexpr const char* kHXMKeychainCreator = "creator";
inline constexpr const char* kHXMKeychainType = "type";
inline constexpr const char* kHXMKeychainInvisible = "invisible";
inline constexpr const char* kHXMKeychainNegative = "negative";
inline constexpr const char* kHXMKeychainPermanent = "permanent";
inline constexpr const char* kHXMKeychainKeyType = "keyType";
// One entry with two pairs of accessors, as bytes and as text; both setters store bytes.
inline constexpr const char* kHXMKeychainApplicationTag = "applicationTag";
inline constexpr const char* kHXMKeychainGeneric = "generic";
inline constexpr const char* kHXMKeychainValuePersistentRef = "valuePersistentRef";
inline constexpr const char* kHXMKeychainReturnPersistentRef = "returnPersistentRef";

// All 64 bits set. setReturnLimit stores ordinary limits in 32 bits, so a limit it stored as a
// number cannot be mistaken for this marker.
inline constexpr std::uint64_t kHXMKeychainMatchLimitAll = ~std::uint64_t{0};

// The dictionary is the only state, so a property is just a view of one entry. Keys without a
// property here are kept through setters and copies, and nothing checks that the attributes fit
// together.
class HXMKeychainItemInfo {
public:
    HXMKeychainItemInfo() = default;
    // Explicit, so a dictionary does not silently turn into an item info. The argument is taken by
    // value and moved in; pass an rvalue to avoid a copy.
    explicit HXMKeychainItemInfo(orvo::Dictionary attributes)
        : attributeDictionary_(std::move(attributes)) {}

    // Gives an empty info, never null, unlike the factory below.
    static std::shared_ptr<HXMKeychainItemInfo> keychainItemInfo();
    // None gives no info.
    static std::shared_ptr<HXMKeychainItemInfo> keychainItemInfoWithAttributes(
        const orvo::Dictionary* attributes);

    // The reference shows later changes made through the setters and must not outlive this object;
    // use attributes() for a snapshot.
    const orvo::Dictionary& attributeDictionary() const { return attributeDictionary_; }
    // Replaces all entries without merging, so properties set before are lost unless the new
    // dictionary has them.
    void setAttributeDictionary(orvo::Dictionary attributes) {
        attributeDictionary_ = std::move(attributes);
    }
    orvo::Dictionary attributes() const { return attributeDictionary_; }
    // The new object gets its own dictionary, so a query can be varied from a base item without
    // changing the base.
    std::shared_ptr<HXMKeychainItemInfo> copy() const {
        return std::make_shared<HXMKeychainItemInfo>(*this);
    }

    // None both when the entry is missing and when its value is not text; the other text
    // properties behave the same way.
    std::optional<std::string> classCode() const { return text(kKeyClass); }
    void setClassCode(HXFText code) { setTextIgnoringNone(kKeyClass, code); }
    std::optional<std::string> accessGroup() const { return text(kKeyAccessGroup); }
    // Passing none removes the entry, whereas setClassCode and the other text setters leave it
    // alone.
    void setAccessGroup(HXFText group);
    std::optional<orvo::Date> creationDate() const;
    void setCreationDate(std::optional<orvo::Date> date);
    std::optional<orvo::Date> modificationDate() const;
    void setModificationDate(std::optional<orvo::Date> date);
    std::optional<std::string> description() const { return text(kHXMKeychainDescription); }
    // The parameter hides the private text() lookup inside this body, as it does in the other
    // setters that name their parameter text.
    void setDescription(HXFText text) { setTextIgnoringNone(kHXMKeychainDescription, text); }
    std::optional<std::string> comment() const { return text(kHXMKeychainComment); }
    void setComment(HXFText text) { setTextIgnoringNone(kHXMKeychainComment, text); }
    std::uint32_t creator() const { return number(kHXMKeychainCreator); }
    // Storing 0 still creates an entry. Reading gives 0 either way, but the dictionary is no
    // longer the same as one where the creator was never set, which matters when it is used as a
    // query.
    void setCreator(std::uint32_t code) { attributeDictionary_[kHXMKeychainCreator] = code; }
    std::uint32_t type() const { return number(kHXMKeychainType); }
    void setType(std::uint32_t code) { attributeDictionary_[kHXMKeychainType] = code; }
    std::optional<std::string> label() const { return text(kKeyLabel); }
    void setLabel(HXFText text) { setTextIgnoringNone(kKeyLabel, text); }
    bool isInvisible() const { return flag(kHXMKeychainInvisible); }
    // Setting false stores a false entry instead of removing it; isInvisible() cannot tell the two
    // apart, but attributeDictionary() can.
    void setIsInvisible(bool on) { attributeDictionary_[kHXMKeychainInvisible] = on; }
    bool isNegative() const { return flag(kHXMKeychainNegative); }
    void setIsNegative(bool on) { attributeDictionary_[kHXMKeychainNegative] = on; }
    bool isPermanent() const { return flag(kHXMKeychainPermanent); }
    void setIsPermanent(bool on) { attributeDictionary_[kHXMKeychainPermanent] = on; }
    std::optional<std::string> keyType() const { return text(kHXMKeychainKeyType); }
    void setKeyType(HXFText type) { setTextIgnoringNone(kHXMKeychainKeyType, type); }
    // Returns a copy of the bytes. It shares its entry with applicationTagString(), so setting
    // either one changes both.
    std::optional<orvo::Data> applicationTag() const { return data(kHXMKeychainApplicationTag); }
    void setApplicationTag(HXFBytes tag) { setDataIgnoringNone(kHXMKeychainApplicationTag, tag); }
    std::optional<std::string> applicationTagString() const;
    void setApplicationTagString(HXFText tag);
    std::optional<std::string> account() const { return text(kKeyAccount); }
    void setAccount(HXFText text) { setTextIgnoringNone(kKeyAccount, text); }
    std::optional<std::string> service() const { return text(kKeyService); }
    void setService(HXFText text) { setTextIgnoringNone(kKeyService, text); }
    // Gives none when the entry holds text; genericString() reads both forms.
    std::optional<orvo::Data> generic() const { return data(kHXMKeychainGeneric); }
    void setGeneric(HXFBytes bytes) { setDataIgnoringNone(kHXMKeychainGeneric, bytes); }
    std::optional<std::string> genericString() const;
    void setGenericString(HXFText text);
    std::optional<orvo::Certificate> valueRef() const;
    // None is ignored, so a certificate once set can be replaced here but not removed.
    void setValueRef(const std::optional<orvo::Certificate>& certificate);
    std::optional<orvo::Data> valueData() const { return data(kKeyValueData); }
    void setValueData(HXFBytes bytes) { setDataIgnoringNone(kKeyValueData, bytes); }
    // Uses the library's own key name, not one of the keychain constants below.
    std::optional<orvo::Data> valuePersistentRef() const {
        return data(kHXMKeychainValuePersistentRef);
    }
    void setValuePersistentRef(HXFBytes bytes) {
        setDataIgnoringNone(kHXMKeychainValuePersistentRef, bytes);
    }
    // The four return options are separate entries; switching one on leaves the others as they
    // were.
    bool returnData() const { return flag(kKeyReturnData); }
    void setReturnData(bool on) { attributeDictionary_[kKeyReturnData] = on; }
    bool returnAttributes() const { return flag(kKeyReturnAttributes); }
    void setReturnAttributes(bool on) { attributeDictionary_[kKeyReturnAttributes] = on; }
    bool returnRef() const { return flag(kKeyReturnRef); }
    void setReturnRef(bool on) { attributeDictionary_[kKeyReturnRef] = on; }
    bool returnPersistentRef() const { return flag(kHXMKeychainReturnPersistentRef); }
    void setReturnPersistentRef(bool on) {
        attributeDictionary_[kHXMKeychainReturnPersistentRef] = on;
    }
    // Gives kHXMKeychainMatchLimitAll for "all", so test for that value before using the result as
    // a count or a size to reserve.
    std::uint64_t returnLimit() const;
    void setReturnLimit(std::uint64_t limit);

private:
    // Both the pointers and the characters are constant; the values are set in the .cpp file.
    static const char* const kKeyClass;
    static const char* const kKeyAccessGroup;
    static const char* const kKeyLabel;
    static const char* const kKeyAccount;
    static const char* const kKeyService;
    static const char* const kKeyValueData;
    static const char* const kKeyReturnData;
    static const char* const kKeyReturnAttributes;
    static const char* const kKeyReturnRef;

    // The lookups return copies, so results stay valid after the dictionary changes. They use find
    // rather than operator[], which would add an empty entry on a mere read.
    std::optional<std::string> text(std::string_view key) const;
    std::optional<orvo::Data> data(std::string_view key) const;
    std::uint32_t number(std::string_view key) const;
    // Missing entries and values that do not read as a boolean both give false.
    bool flag(std::string_view key) const;
    // With none, neither helper adds or changes an entry. An empty but present value is stored, so
    // empty text is the way to blank an attribute.
    void setTextIgnoringNone(std::string_view key, HXFText text);
    void setDataIgnoringNone(std::string_view key, HXFBytes bytes);

    orvo::Dictionary attributeDictionary_;
};
