/*
 * Fills the realm table and joins fixed service paths to whatever the inherited serverForRealm()
 * answers.
 */
#include "sso/core/HXMExternalSettings.h"

#include "sso/core/HXMRealmConfiguration.h"

std::optional<HXMSettings::StringMap> HXMExternalSettings::realmServersMap() const {
    StringMap servers;
    for (const char* realm : {kProductionRealm, kAcceptanceTestRealm, kAcceptanceTestNewRealm}) {
        // A realm without a host gets no entry at all; a host "h" is stored as "h/hxmob".
        if (auto host = HXMRealmConfiguration::serverHostForRealm(realm)) {
            servers[realm] = *host + "/hxmob";
        }
    }
    return servers;
}

std::optional<std::string> HXMExternalSettings::defaultPublicKeyStringForRealm(
    HXFText realm) const {
    // The null test comes first because realm is dereferenced next; a null realm takes the other
    // certificate.
    return realm && *realm == kProductionRealm ? HXMRealmConfiguration::productionCertificate()
                                               : HXMRealmConfiguration::otherCertificate();
}

std::string HXMExternalSettings::authenticateURLStringForRealm(HXFText realm) {
    return serverForRealm(realm).value_or("") + "/profileservice/authenticate";
}

std::string HXMExternalSettings::verifyTicketURLStringForRealm(HXFText realm) {
    return serverForRealm(realm).value_or("") + "/profileservice/validateserviceticket";
}
