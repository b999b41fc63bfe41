/*
 * Finds the public key and key version for a realm, preferring a certificate stored in the
 * keychain and falling back to the built-in defaults. The settings keep a certificate label and a
 * version per realm, and the label is the link to the keychain item. Storing and clearing
 * therefore touch both places, and reading goes from settings to keychain to default.
 */
#include "sso/core/HXMProvisionManager.h"

#include <chrono>

#include "platform/keychain/Keychain.h"
#include "platform/security/Trust.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMKeychainManager.h"
#include "sso/core/HXMSettings.h"

namespace {

// Asked from the factory on each call and not cached, since the worker may drop and rebuild its
// services. Null when no factory is installed, which callers must check.
std::shared_ptr<HXMSettings> settings() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->settings() : nullptr;
}

std::shared_ptr<HXMKeychainManager> keychain() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->keychain() : nullptr;
}

// Shared by search and removal, so both select items by the same class and label.
HXMKeychainItemInfo certificateQuery(const std::string& label) {
    HXMKeychainItemInfo query;
    query.setClassCode(orvo::kKeychainClassCertificate);
    query.setLabel(label);
    return query;
}

bool profiling() {
    return (HXFLogSettingsGetLevelMask() & (1u << kHXFLogKindProfile)) != 0;
}

}  // namespace

std::shared_ptr<HXMProvisionManagerProtocol> HXMProvisionManager::sharedInstance() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->provisionManager() : nullptr;
}

// An empty label, which is what clearPublicKeyForRealm() leaves behind, ends here without a
// keychain search. A search that yields anything other than an item info counts as not found.
std::optional<orvo::Certificate> HXMProvisionManager::storedCertificate(
    const std::string& label) const {
    auto manager = keychain();
    if (label.empty() || !manager) {
        return std::nullopt;
    }
    HXMKeychainItemInfo query = certificateQuery(label);
    query.setReturnRef(true);
    const auto found = manager->searchItemWithInfo(query);
    const auto* info = std::get_if<std::shared_ptr<HXMKeychainItemInfo>>(&found);
    return info ? (*info)->valueRef() : std::nullopt;
}

std::optional<orvo::PublicKey> HXMProvisionManager::publicKeyForRealm(HXFText realm) {
    const auto started = std::chrono::steady_clock::now();
    auto shared = settings();
    const std::string label =
        shared ? shared->publicKeyCertificateNameForRealm(realm).value_or("") : "";
    auto certificate = storedCertificate(label);
    // Covers a realm with no label as well as a label whose certificate is gone from the keychain.
    if (!certificate) {
        certificate = defaultPublicKeyCertificateForRealm(realm);
    }
    std::optional<orvo::PublicKey> key;
    if (certificate) {
        auto trust = orvo::Trust::make({*certificate});
        if (!trust) {
            HXF_LOG(kHXFLogKindError, "Failed to create trust instance with error: %d",
                    static_cast<int>(trust.error().code));
        } else {
            (void)trust->evaluate();  // the verdict does not decide: a pinned key is taken
            key = trust->publicKey();
            if (!key) {
                HXF_LOG(kHXFLogKindError, "Failed create public key");
            }
        }
    }
    if (profiling()) {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        HXF_LOG(kHXFLogKindProfile, "publicKeyForRealm took %f seconds", spent.count());
    }
    return key;
}

// A saved version counts only while its certificate can still be found, so that it is not paired
// with the default key. If the settings say "7" but the certificate is gone, publicKeyForRealm()
// uses the default certificate and this returns the default version.
std::optional<std::string> HXMProvisionManager::publicKeyVersionForRealm(HXFText realm) {
    auto shared = settings();
    std::optional<std::string> version =
        shared ? shared->publicKeyVersionForRealm(realm) : std::nullopt;
    if (version && !version->empty()) {
        const std::string label = shared->publicKeyCertificateNameForRealm(realm).value_or("");
        if (!storedCertificate(label)) {
            version.reset();
        }
    }
    // An empty version means none is set, so it takes the default path too.
    if (version && !version->empty()) {
        return version;
    }
    return defaultPublicKeyVersionForRealm(realm);
}

// Replaces a stored certificate with the same label, then records label and version for the realm.
// The label is the certificate's subject summary, and later lookups search by it.
bool HXMProvisionManager::setPublicKeyWithCertificate(const orvo::Certificate& certificate,
                                                      HXFText version, HXFText realm) {
    auto manager = keychain();
    auto shared = settings();
    if (!manager || !shared) {
        return false;
    }
    const std::string label = certificate.subjectSummary();
    if (manager->removeItemWithInfo(certificateQuery(label))) {
        HXF_LOG(kHXFLogKindInfo, "Removed stored public key certificates labelled %@", label);
    }
    HXMKeychainItemInfo item;
    item.setClassCode(orvo::kKeychainClassCertificate);
    item.setValueRef(certificate);
    HXF_LOG(kHXFLogKindDebug, "Storing public key certificate with info = %@",
            orvo::Value(item.attributes()));
    // The settings are written only after the store succeeds, so a failure leaves the realm's
    // label and version as they were.
    if (manager->storeItemWithInfo(item, true) != orvo::kKeychainSuccess) {
        return false;
    }
    shared->setPublicKeyCertificateName(label, realm);
    shared->setPublicKeyVersion(version, realm);
    return true;
}

void HXMProvisionManager::clearPublicKeyForRealm(HXFText realm) {
    auto manager = keychain();
    auto shared = settings();
    if (!manager || !shared) {
        return;
    }
    // The label has to be read before it is blanked below, as it is the only way from the realm to
    // its keychain item.
    const std::string label = shared->publicKeyCertificateNameForRealm(realm).value_or("");
    if (!label.empty()) {
        (void)manager->removeItemWithInfo(certificateQuery(label));
    }
    // Empty strings stand for nothing stored, and both lookups then fall back to the defaults.
    shared->setPublicKeyVersion("", realm);
    shared->setPublicKeyCertificateName("", realm);
}
