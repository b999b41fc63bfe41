/*
 * Follows the chain from default factory to settings to text to bytes, where a missing link at any
 * step ends in none.
 */
#include "sso/core/HXMExternalProvisionManager.h"

#include "sso/core/HXFEncoding.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMSettings.h"

std::optional<orvo::Certificate> HXMExternalProvisionManager::defaultPublicKeyCertificateForRealm(
    HXFText realm) {
    auto factory = HXMFactory::defaultFactory();
    auto settings = factory ? factory->settings() : nullptr;
    const auto text = settings ? settings->defaultPublicKeyStringForRealm(realm) : std::nullopt;
    const auto bytes = text ? HXFDecodeBase64(*text) : std::nullopt;
    // An empty decode stops here, so fromDer() gets at least one byte.
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return orvo::Certificate::fromDer(*bytes);
}
