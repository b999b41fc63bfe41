// HXMExternalSettings: the realm settings of this system: the library's preference domain, the
// realm-to-server table, the URL paths "/profileservice/authenticate" and
// "/profileservice/validateserviceticket", and the built-in server certificate of each realm
// (the production one for exactly kProductionRealm, the other one for every other text). Hosts
// and certificates come from HXMRealmConfiguration. Threads and errors as HXMSettings.
#pragma once

#include "sso/core/HXMSettings.h"

inline constexpr const char* kHXMExternalPreferenceID =
    "com.tolvane.orq.jx.passvane.mobile.external";

class HXMExternalSettings : public HXMSettings {
public:
    std::optional<std::string> preferenceID() const override { return kHXMExternalPreferenceID; }
    std::optional<StringMap> realmServersMap() const override;
    std::optional<std::string> defaultPublicKeyStringForRealm(HXFText realm) const override;
    std::string authenticateURLStringForRealm(HXFText realm) override;
    std::string verifyTicketURLStringForRealm(HXFText realm) override;
};
