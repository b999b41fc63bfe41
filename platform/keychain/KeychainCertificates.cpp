/*
 * Translates certificate items between the form callers use, with a value reference, and the
 * stored form, where the same bytes are the value data. Adding goes through storedFormOf(), and
 * search answers through valueReferenceOf().
 */
#include "platform/keychain/KeychainCertificates.h"

#include "platform/keychain/Keychain.h"
#include "platform/security/Certificate.h"

namespace orvo::keychain {

namespace {

// Tolerates a missing or non-text class, because add() calls storedFormOf() before it validates.
bool isCertificateItem(const Dictionary& item) {
    const auto found = item.find(kKeychainClass);
    return found != item.end() && found->second.text() &&
           *found->second.text() == kKeychainClassCertificate;
}

}  // namespace

std::optional<Dictionary> storedFormOf(const Dictionary& attributes) {
    const auto reference = attributes.find(kKeychainValueRef);
    if (reference == attributes.end()) {
        return attributes;
    }
    const Data* der = reference->second.data();
    // The bytes are parsed only for a certificate item, so a password with a value reference is
    // refused as well.
    const auto certificate = der && isCertificateItem(attributes) ? Certificate::fromDer(*der)
                                                                  : std::optional<Certificate>();
    if (!certificate) {
        return std::nullopt;
    }
    Dictionary item = attributes;
    item.erase(kKeychainValueRef);
    // Replaces any value data the caller gave along with the reference.
    item[kKeychainValueData] = certificate->der();
    if (!item.contains(kKeychainLabel)) {
        item[kKeychainLabel] = certificate->subjectSummary();
    }
    return item;
}

std::optional<Value> valueReferenceOf(const Dictionary& storedItem) {
    const auto data = storedItem.find(kKeychainValueData);
    if (!isCertificateItem(storedItem) || data == storedItem.end()) {
        return std::nullopt;
    }
    return data->second;
}

}  // namespace orvo::keychain
