/*
 * Answers each lookup from the preference store first and falls back to a value compiled into the
 * library. The host and certificate lookups share textSetting(), which treats an entry of another
 * type as absent. localTestEndPoint() adds two gates of its own, a switch and a check of the host,
 * before it builds an address. Both setters write to the same domain, user and host scope that the
 * lookups read, and synchronise straight away.
 */
#include "sso/core/HXMRealmConfiguration.h"

#include <arpa/inet.h>

#include <map>

#include "platform/defaults/PreferenceStore.h"
#include "sso/core/HXMBuiltInCertificates.h"
#include "sso/core/HXMRealms.h"

namespace {

using orvo::PreferenceStore;

struct RealmHosts {
    const char* server;
    const char* recovery;
};

// The map is allocated once and never freed, so it stays usable while other static objects are
// being destroyed. std::less<> lets find() take a string_view without building a string. Keys
// match exactly, so a lower-case realm finds nothing.
const std::map<std::string, RealmHosts, std::less<>>& defaultHosts() {
    static const auto* hosts = new std::map<std::string, RealmHosts, std::less<>>{
        {kProductionRealm, {"sso.orq.tolvane.com", "iforgot.tolvane.com"}},
        {kAcceptanceTestRealm, {"sso-uat.orq.tolvane.com", "iforgot-uat.tolvane.com"}},
        {kAcceptanceTestNewRealm, {"sso-uat2.orq.tolvane.com", "iforgot-uat2.tolvane.com"}},
    };
    return *hosts;
}

std::optional<orvo::Value> setting(std::string_view key) {
    return PreferenceStore::value(key, kHXMRealmConfigurationDomain,
                                  PreferenceStore::User::current(), PreferenceStore::Host::any());
}

// An empty text still counts as configured: it is returned as it stands and keeps the caller from
// using its default.
std::optional<std::string> textSetting(std::string_view key) {
    const auto value = setting(key);
    return value && value->text() ? std::optional(*value->text()) : std::nullopt;
}

// Names other than "localhost" are not resolved, so they are refused even if they would lead to
// this machine.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

std::optional<std::string> HXMRealmConfiguration::serverHostForRealm(
    std::string_view upperCaseRealm) {
    if (auto configured = textSetting("ServerHost-" + std::string(upperCaseRealm))) {
        return configured;
    }
    const auto found = defaultHosts().find(upperCaseRealm);
    return found != defaultHosts().end() ? std::optional<std::string>(found->second.server)
                                         : std::nullopt;
}

std::optional<std::string> HXMRealmConfiguration::recoveryHostForRealm(
    std::string_view upperCaseRealm) {
    if (auto configured = textSetting("RecoveryHost-" + std::string(upperCaseRealm))) {
        return configured;
    }
    const auto found = defaultHosts().find(upperCaseRealm);
    return found != defaultHosts().end() ? std::optional<std::string>(found->second.recovery)
                                         : std::nullopt;
}

std::string HXMRealmConfiguration::textRecoveryHost() {
    return recoveryHostForRealm(kProductionRealm).value_or("");
}

std::string HXMRealmConfiguration::productionCertificate() {
    return textSetting("ServerCertificate-Production").value_or(kHXMBuiltInProductionCertificate);
}

std::string HXMRealmConfiguration::otherCertificate() {
    return textSetting("ServerCertificate-Other").value_or(kHXMBuiltInOtherCertificate);
}

std::optional<std::string> HXMRealmConfiguration::localTestEndPoint() {
    const auto enabled = setting("LocalTestEndPointEnabled");
    if (!enabled || enabled->asBool() != true) {
        return std::nullopt;
    }
    const std::string host = textSetting("LocalTestHost").value_or("127.0.0.1");
    if (!isLoopbackHost(host)) {
        return std::nullopt;
    }
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + shown + ":" + std::to_string(kHXMLocalTestEndPointPort);
}

// No text is passed on as no value, not as an empty text, which the lookups would take for a
// configured one.
void HXMRealmConfiguration::setValue(std::string_view key, std::optional<std::string> text) {
    std::optional<orvo::Value> value;
    if (text) {
        value = orvo::Value(*text);
    }
    PreferenceStore::setValue(key, std::move(value), kHXMRealmConfigurationDomain,
                              PreferenceStore::User::current(), PreferenceStore::Host::any());
    (void)PreferenceStore::synchronize(kHXMRealmConfigurationDomain,
                                       PreferenceStore::User::current(),
                                       PreferenceStore::Host::any());
}

// Stored as a boolean because localTestEndPoint() reads it with asBool(); setValue() can only
// store texts.
void HXMRealmConfiguration::setLocalTestEndPointEnabled(bool enabled) {
    PreferenceStore::setValue("LocalTestEndPointEnabled", orvo::Value(enabled),
                              kHXMRealmConfigurationDomain, PreferenceStore::User::current(),
                              PreferenceStore::Host::any());
    (void)PreferenceStore::synchronize(kHXMRealmConfigurationDomain,
                                       PreferenceStore::User::current(),
                                       PreferenceStore::Host::any());
}
