// HXMProvisionManagerProtocol: the server key of each realm (the RSA public key of its server
// certificate and the key's version) and the device-identity operations, which have no function
// in this system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/security/Certificate.h"
#include "platform/security/PublicKey.h"
#include "sso/core/HXFTypes.h"

class HXMProvisionManagerProtocol {
public:
    virtual ~HXMProvisionManagerProtocol() = default;

    virtual std::optional<orvo::PublicKey> publicKeyForRealm(HXFText realm) = 0;
    virtual std::optional<std::string> publicKeyVersionForRealm(HXFText realm) = 0;
    virtual bool setPublicKeyWithCertificate(const orvo::Certificate& certificate, HXFText version,
                                             HXFText realm) = 0;
    virtual void clearPublicKeyForRealm(HXFText realm) = 0;
    virtual std::optional<orvo::Certificate> defaultPublicKeyCertificateForRealm(HXFText realm) = 0;
    virtual std::optional<std::string> defaultPublicKeyVersionForRealm(HXFText realm) = 0;
    // Device identities: none here (an identity would be a certificate with its private key).
    virtual std::optional<orvo::Certificate> deviceIdentityForRealm(HXFText realm) = 0;
    virtual std::optional<std::vector<orvo::Certificate>> deviceIdentityCertificatesForRealm(
        HXFText realm) = 0;
    virtual void clearDeviceIdentityForRealm(HXFText realm) = 0;
    virtual bool isDeviceIdentityValidForRealm(HXFText realm) = 0;
};
