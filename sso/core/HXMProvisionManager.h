// HXMProvisionManager: the server key of each realm from the server certificate stored in the
// keychain (labelled with its subject summary; the label and the key version recorded in the
// settings), else from the realm's built-in certificate (none in this base class; see
// HXMExternalProvisionManager). A version is claimed only while its certificate is really in
// the keychain; otherwise the built-in version goes with the built-in certificate.
//
// Keeps no state. Reaches the settings and the keychain manager through HXMFactory; without a
// factory every answer is none (or NO). Called on one thread at a time; nothing throws.
#pragma once

#include <memory>

#include "sso/core/HXMProvisionManagerProtocol.h"

class HXMSettings;
class HXMKeychainManager;

class HXMProvisionManager : public HXMProvisionManagerProtocol {
public:
    static std::shared_ptr<HXMProvisionManagerProtocol> sharedInstance();

    std::optional<orvo::Certificate> defaultPublicKeyCertificateForRealm(HXFText) override {
        return std::nullopt;
    }
    std::optional<std::string> defaultPublicKeyVersionForRealm(HXFText) override {
        return std::nullopt;
    }
    std::optional<orvo::PublicKey> publicKeyForRealm(HXFText realm) override;
    bool setPublicKeyWithCertificate(const orvo::Certificate& certificate, HXFText version,
                                     HXFText realm) override;
    std::optional<std::string> publicKeyVersionForRealm(HXFText realm) override;
    void clearPublicKeyForRealm(HXFText realm) override;
    std::optional<orvo::Certificate> deviceIdentityForRealm(HXFText) override {
        return std::nullopt;
    }
    std::optional<std::vector<orvo::Certificate>> deviceIdentityCertificatesForRealm(
        HXFText) override {
        return std::nullopt;
    }
    void clearDeviceIdentityForRealm(HXFText) override {}
    bool isDeviceIdentityValidForRealm(HXFText) override { return false; }

private:
    std::optional<orvo::Certificate> storedCertificate(const std::string& label) const;
};
