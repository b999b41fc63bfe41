// HXMRealmConfiguration: the configuration values of the single-sign-on realms that are ours to
// choose: each realm's server host and password-recovery host, the two built-in server
// certificates, and the local test end point.
//
// Each value is a setting in the domain kHXMRealmConfigurationDomain (current user, any host),
// read afresh on every call, with the defaults below when it is absent or not a text:
//   "ServerHost-<realm>"     production "sso.orq.tolvane.com", old acceptance test
//                            "sso-uat.orq.tolvane.com", user acceptance test
//                            "sso-uat2.orq.tolvane.com"; other realms have none
//   "RecoveryHost-<realm>"   "iforgot.tolvane.com", "iforgot-uat.tolvane.com",
//                            "iforgot-uat2.tolvane.com"
//   "ServerCertificate-Production", "ServerCertificate-Other"
//                            base64 DER certificates (HXMBuiltInCertificates.h)
//   "LocalTestEndPointEnabled" boolean, NO by default
//   "LocalTestHost"          "127.0.0.1"
// The realm in a key is the upper-case realm text. The local test end point (plain HTTP on port
// kHXMLocalTestEndPointPort) is offered only while "LocalTestEndPointEnabled" is YES and the
// host is a loopback address ("localhost", 127.0.0.0/8 or ::1); tests and the local programme
// set it, and no setter of the settings object can reach it alone.
//
// Threads: any thread (the preference store keeps its own lock). Nothing fails loudly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kHXMRealmConfigurationDomain =
    "com.tolvane.orq.jx.passvane.configuration";
inline constexpr int kHXMLocalTestEndPointPort = 14277;

class HXMRealmConfiguration {
public:
    HXMRealmConfiguration() = delete;

    static std::optional<std::string> serverHostForRealm(std::string_view upperCaseRealm);
    static std::optional<std::string> recoveryHostForRealm(std::string_view upperCaseRealm);
    // The production realm's recovery host: the one that the texts naming a recovery host carry,
    // in the string tables and in every caller that looks them up.
    static std::string textRecoveryHost();
    static std::string productionCertificate();
    static std::string otherCertificate();
    // "http://<host>:14277" when the local test end point is enabled and its host is a loopback
    // address; none otherwise.
    static std::optional<std::string> localTestEndPoint();

    // Writes a setting of the domain and synchronises it (tests and the local programme).
    static void setValue(std::string_view key, std::optional<std::string> text);
    static void setLocalTestEndPointEnabled(bool enabled);
};
