/*
 * Keeps the user's sign-on settings and derives the realms' names, server addresses and recovery
 * links. Single values pass through value() and setValue(), which work on the preference domain
 * named by preferenceID() and do nothing without one. Every write asks for a delegate notice,
 * which is delivered later from the run loop, so a burst of writes reaches the delegate as one
 * call. Realm names and servers are cached on first use, while recovery links are rebuilt on each
 * call.
 */
#include "sso/core/HXMSettings.h"

#include <algorithm>

#include "platform/defaults/PreferenceStore.h"
#include "platform/dispatch/RunLoop.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXFLogSettings.h"
#include "sso/core/HXFPreferences.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMRealmConfiguration.h"
#include "sso/signin/HXMBaseLocale.h"

namespace {

using orvo::PreferenceStore;

constexpr const char* kRecentUserNameKey = "HXMRecentUserName";
constexpr const char* kDefaultUserNameKey = "HXCDefaultUserName";
constexpr const char* kLogLevelKey = "HXCLogLevel";
// This key and the next are prefixes; perRealmKey() completes them, for example to
// "HXMJXKeyVersionKey-ORQ.TOLVANE.COM".
constexpr const char* kCertificateNameKey = "PublicKeyCertificateNameKey";
constexpr const char* kKeyVersionKey = "HXMJXKeyVersionKey";

struct RealmTexts {
    const char* realm;
    const char* longName;
    const char* shortName;
};

// The names are looked up through HXMBaseLocale before they are shown. The rows also decide which
// realms recalloSettings() lists, so a realm added here needs a recovery host in
// HXMRealmConfiguration, or its link has no host.
constexpr RealmTexts kRealmTexts[] = {
    {kProductionRealm, "Production", "Production"},
    {kAcceptanceTestRealm, "Acceptance Test (Old)", "UAT Old"},
    {kAcceptanceTestNewRealm, "User Acceptance Test", "UAT"},
};

// The characters go through unsigned char because std::toupper() is undefined for negative values,
// which bytes outside ASCII can be where char is signed.
std::string upperCased(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string recoveryLink(std::string_view upperCaseRealm) {
    return "https://" + HXMRealmConfiguration::recoveryHostForRealm(upperCaseRealm).value_or("") +
           "/";
}

}  // namespace

// Cancels a notice that is still waiting. Its callback holds only a weak pointer, so it could no
// longer reach this object anyway.
HXMSettings::~HXMSettings() {
    if (pendingNotice_) {
        pendingNotice_->invalidate();
    }
}

std::shared_ptr<HXMSettings> HXMSettings::sharedInstance() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->settings() : nullptr;
}

// The texts stay as they were on the first call, even if the localised strings would differ later.
// The reference returned points into the cache, so it must not outlive this object.
const HXMSettings::StringMap& HXMSettings::realmNames() {
    if (!realmNamesCache_) {
        StringMap names;
        for (const auto& texts : kRealmTexts) {
            names[texts.realm] = HXMBaseLocale::localizedString(texts.longName);
        }
        realmNamesCache_ = std::move(names);
    }
    return *realmNamesCache_;
}

const HXMSettings::StringMap& HXMSettings::realmShortNames() {
    if (!realmShortNamesCache_) {
        StringMap names;
        for (const auto& texts : kRealmTexts) {
            names[texts.realm] = HXMBaseLocale::localizedString(texts.shortName);
        }
        realmShortNamesCache_ = std::move(names);
    }
    return *realmShortNamesCache_;
}

std::optional<HXMSettings::StringMap> HXMSettings::realmServers() {
    if (!realmServersCache_) {
        realmServersCache_ = realmServersMap();
    }
    return realmServersCache_;
}

std::optional<std::string> HXMSettings::serverForRealm(HXFText realm) {
    if (!realm) {
        return std::nullopt;
    }
    // Checked before the realm is looked up, so the local end point stands in for every realm,
    // even an unknown one. When the configuration offers none, the normal lookup goes on.
    if (isUsingLocalTestEndPoint_) {
        if (auto local = HXMRealmConfiguration::localTestEndPoint()) {
            return local;
        }
    }
    const auto servers = realmServers();
    // The realm is upper-cased first, so "orq.tolvane.com" finds "ORQ.TOLVANE.COM". Without a map
    // the iterator is only a placeholder, and the test below returns before comparing it.
    const auto found = servers ? servers->find(upperCased(*realm)) : StringMap::const_iterator();
    if (!servers || found == servers->end()) {
        return std::nullopt;
    }
    return "https://" + found->second;
}

HXMSettings::StringMap HXMSettings::recalloSettings() const {
    StringMap links;
    for (const auto& texts : kRealmTexts) {
        links[texts.realm] = recoveryLink(texts.realm);
    }
    return links;
}

// Always gives a link: with no realm, or one missing from kRealmTexts, the production realm's link
// is used.
std::string HXMSettings::recalloLinkForRealm(HXFText realm) const {
    const auto links = recalloSettings();
    const auto found = realm ? links.find(upperCased(*realm)) : links.end();
    return found != links.end() ? found->second : recoveryLink(kProductionRealm);
}

// For a realm without a server only the path is returned, with no scheme or host, so the result is
// a full address only when serverForRealm() finds one. The same holds for
// verifyTicketURLStringForRealm().
std::string HXMSettings::authenticateURLStringForRealm(HXFText realm) {
    return serverForRealm(realm).value_or("") + "/plist/profileservice/authenticate";
}

std::string HXMSettings::verifyTicketURLStringForRealm(HXFText realm) {
    return serverForRealm(realm).value_or("") + "/plist/profileservice/validateserviceticket";
}

std::optional<std::string> HXMSettings::recentUserName() {
    const auto read = value(kRecentUserNameKey);
    std::optional<std::string> name =
        read && read->text() ? std::optional(*read->text()) : std::nullopt;
    HXF_LOG(kHXFLogKindDebug, "Recent user name is %@", name.value_or("(null)"));
    return name;
}

void HXMSettings::setRecentUserName(HXFText name) {
    HXF_LOG(kHXFLogKindDebug, "Setting recent user name to %@", name.value_or("(null)"));
    setValue(kRecentUserNameKey,
             name ? std::optional(orvo::Value(std::string(*name))) : std::nullopt);
}

// Reads the level from the log settings and not from the key that setLogLevel() writes.
std::int32_t HXMSettings::logLevel() const {
    return static_cast<std::int32_t>(HXFLogSettingsGetLevel());
}

void HXMSettings::setLogLevel(std::int32_t level) {
    setValue(kLogLevelKey, orvo::Value(static_cast<std::int64_t>(level)));
}

std::optional<std::string> HXMSettings::defaultUserName() {
    const auto read = value(kDefaultUserNameKey);
    return read && read->text() ? std::optional(*read->text()) : std::nullopt;
}

void HXMSettings::setDefaultUserName(HXFText name) {
    setValue(kDefaultUserNameKey,
             name ? std::optional(orvo::Value(std::string(*name))) : std::nullopt);
}

std::optional<std::string> HXMSettings::publicKeyCertificateNameForRealm(HXFText realm) {
    const auto read = value(perRealmKey(kCertificateNameKey, realm));
    return read && read->text() ? std::optional(*read->text()) : std::nullopt;
}

void HXMSettings::setPublicKeyCertificateName(HXFText name, HXFText realm) {
    setValue(perRealmKey(kCertificateNameKey, realm),
             name ? std::optional(orvo::Value(std::string(*name))) : std::nullopt);
}

std::optional<std::string> HXMSettings::publicKeyVersionForRealm(HXFText realm) {
    const auto read = value(perRealmKey(kKeyVersionKey, realm));
    return read && read->text() ? std::optional(*read->text()) : std::nullopt;
}

void HXMSettings::setPublicKeyVersion(HXFText version, HXFText realm) {
    setValue(perRealmKey(kKeyVersionKey, realm),
             version ? std::optional(orvo::Value(std::string(*version))) : std::nullopt);
}

orvo::Dictionary HXMSettings::allValues() {
    const auto domain = preferenceID();
    if (!domain) {
        return {};
    }
    // The values are read from the preference file itself and not through the store, so earlier
    // writes must be flushed to it first. Without a path or readable contents the result is an
    // empty dictionary.
    synchronize();
    const auto path = PreferenceStore::filePath(*domain, PreferenceStore::User::current(),
                                                PreferenceStore::Host::any());
    auto values =
        path ? HXFPreferencesCopyDictionaryWithContentsOfFile(*path, nullptr) : std::nullopt;
    return values.value_or(orvo::Dictionary{});
}

// Replaces the whole domain. With A and B stored and B and C given, A and B are cleared, then B
// and C written, so A does not survive. Writing straight to the store instead of through
// setValue() means one synchronise at the end and not one for each key.
void HXMSettings::setAllValues(const orvo::Dictionary& values) {
    const auto domain = preferenceID();
    if (!domain) {
        return;
    }
    // allValues() returns a copy, so clearing keys in the store does not disturb the loop.
    for (const auto& [key, ignored] : allValues()) {
        PreferenceStore::setValue(key, std::nullopt, *domain, PreferenceStore::User::current(),
                                  PreferenceStore::Host::any());
    }
    for (const auto& [key, entry] : values) {
        PreferenceStore::setValue(key, entry, *domain, PreferenceStore::User::current(),
                                  PreferenceStore::Host::any());
    }
    synchronize();
    notifyDelegateAboutChange();
}

void HXMSettings::purgeAllValues() {
    setAllValues({});
}

// The flag is true while a notice is waiting, so three changes in a row lead to one
// settingsDidChange(). The zero-delay timer fires from the current thread's run loop, not inside
// the setter, and needs that loop to run in its default mode.
void HXMSettings::notifyDelegateAboutChange() {
    if (shouldNotifyDelegate_) {
        return;
    }
    // The weak pointer lets the settings be destroyed while the notice waits. It works only if a
    // shared_ptr owns this object; otherwise lock() gives nothing and the delegate is not called.
    std::weak_ptr<HXMSettings> weak = weak_from_this();
    pendingNotice_ = orvo::Timer::make(orvo::Clock::Duration::zero(), false, [weak](orvo::Timer&) {
        if (auto self = weak.lock()) {
            self->performNotifyDelegateAboutChange();
        }
    });
    orvo::RunLoop::current().addTimer(pendingNotice_, orvo::RunLoop::kDefaultMode);
    shouldNotifyDelegate_ = true;
}

void HXMSettings::performNotifyDelegateAboutChange() {
    pendingNotice_.reset();
    if (auto delegate = delegate_.lock()) {
        delegate->settingsDidChange(*this);
    }
    // Cleared only after the delegate returns, so a setting changed inside settingsDidChange()
    // does not schedule another notice and cannot start an endless round.
    shouldNotifyDelegate_ = false;
}

std::optional<orvo::Value> HXMSettings::value(std::string_view key) {
    const auto domain = preferenceID();
    if (!domain) {
        return std::nullopt;
    }
    synchronize();
    return PreferenceStore::value(key, *domain, PreferenceStore::User::current(),
                                  PreferenceStore::Host::any());
}

void HXMSettings::setValue(std::string_view key, std::optional<orvo::Value> value) {
    const auto domain = preferenceID();
    if (!domain) {
        return;
    }
    PreferenceStore::setValue(key, std::move(value), *domain, PreferenceStore::User::current(),
                              PreferenceStore::Host::any());
    // The value is stored and synchronised before the notice is scheduled, so the delegate already
    // reads the new one.
    synchronize();
    notifyDelegateAboutChange();
}

void HXMSettings::synchronize() {
    if (const auto domain = preferenceID()) {
        (void)PreferenceStore::synchronize(*domain, PreferenceStore::User::current(),
                                           PreferenceStore::Host::any());
    }
}

// The realm goes into the key as given, without upper-casing, so a value is found again only under
// the same spelling. With no realm the key ends in "-".
std::string HXMSettings::perRealmKey(std::string_view prefix, HXFText realm) const {
    return std::string(prefix) + "-" + std::string(realm.value_or(""));
}
