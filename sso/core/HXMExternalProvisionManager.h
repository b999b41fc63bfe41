// HXMExternalProvisionManager: the provision manager of this system: the built-in certificate of
// a realm is the settings' defaultPublicKeyStringForRealm() decoded from base64 (none when the
// text gives no bytes or the bytes are no certificate), and its version is "0" for every realm.
#pragma once

#include "sso/core/HXMProvisionManager.h"

class HXMExternalProvisionManager : public HXMProvisionManager {
public:
    std::optional<orvo::Certificate> defaultPublicKeyCertificateForRealm(HXFText realm) override;
    std::optional<std::string> defaultPublicKeyVersionForRealm(HXFText) override { return "0"; }
};
