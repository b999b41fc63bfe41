// HXMSettings: the single-sign-on realms (display names, servers, request URLs, recovery links)
// and the values the library keeps in its own preference domain (recent and default user name,
// log level, and per realm the name and version of the stored server certificate).
//
// The base class has no domain and no servers; HXMExternalSettings supplies both. Realm names
// are translated once per object (HXMBaseLocale) and cached. Preference reads synchronise the
// domain first; writes set the value (none removes it), synchronise and notify the delegate.
// Change notices are coalesced: however many changes happen in one pass of the run loop of the
// thread that made them, the delegate's settingsDidChange() is called once, on the next pass
// (default mode). Destroying the settings cancels a pending notice.
//
// Make settings with std::make_shared (the notice holds them weakly). No locks of their own:
// used from one thread at a time. Nothing fails loudly; an unreadable value reads as none.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"
#include "platform/dispatch/Timer.h"
#include "sso/core/HXFTypes.h"
#include "sso/core/HXMRealms.h"

class HXMSettings;

class HXMSettingsDelegate {
public:
    virtual ~HXMSettingsDelegate() = default;
    virtual void settingsDidChange(HXMSettings&) {}
};

class HXMSettings : public std::enable_shared_from_this<HXMSettings> {
public:
    using StringMap = std::map<std::string, std::string, std::less<>>;

    HXMSettings() = default;
    virtual ~HXMSettings();
    HXMSettings(const HXMSettings&) = delete;
    HXMSettings& operator=(const HXMSettings&) = delete;

    static std::shared_ptr<HXMSettings> sharedInstance();

    virtual std::optional<std::string> preferenceID() const { return std::nullopt; }
    virtual std::optional<StringMap> realmServersMap() const { return std::nullopt; }
    // The base64 text of the realm's built-in server certificate; none in the base class.
    virtual std::optional<std::string> defaultPublicKeyStringForRealm(HXFText) const {
        return std::nullopt;
    }

    const StringMap& realmNames();
    const StringMap& realmShortNames();
    std::optional<StringMap> realmServers();
    std::optional<std::string> serverForRealm(HXFText realm);
    StringMap recalloSettings() const;
    std::string recalloLinkForRealm(HXFText realm) const;
    virtual std::string authenticateURLStringForRealm(HXFText realm);
    virtual std::string verifyTicketURLStringForRealm(HXFText realm);

    std::optional<std::string> recentUserName();
    void setRecentUserName(HXFText name);
    std::int32_t logLevel() const;
    void setLogLevel(std::int32_t level);
    std::optional<std::string> defaultUserName();
    void setDefaultUserName(HXFText name);
    std::optional<std::string> publicKeyCertificateNameForRealm(HXFText realm);
    void setPublicKeyCertificateName(HXFText name, HXFText realm);
    std::optional<std::string> publicKeyVersionForRealm(HXFText realm);
    void setPublicKeyVersion(HXFText version, HXFText realm);

    orvo::Dictionary allValues();
    void setAllValues(const orvo::Dictionary& values);
    void purgeAllValues();

    void notifyDelegateAboutChange();
    void performNotifyDelegateAboutChange();

    // Routes every request to the local test end point, when the realm configuration offers one
    // (HXMRealmConfiguration); otherwise the flag changes nothing.
    bool isUsingLocalTestEndPoint() const { return isUsingLocalTestEndPoint_; }
    void setIsUsingLocalTestEndPoint(bool flag) { isUsingLocalTestEndPoint_ = flag; }

    std::weak_ptr<HXMSettingsDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<HXMSettingsDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool shouldNotifyDelegate() const { return shouldNotifyDelegate_; }

private:
    std::optional<orvo::Value> value(std::string_view key);
    void setValue(std::string_view key, std::optional<orvo::Value> value);
    void synchronize();
    std::string perRealmKey(std::string_view prefix, HXFText realm) const;

    std::weak_ptr<HXMSettingsDelegate> delegate_;
    bool shouldNotifyDelegate_ = false;
    std::optional<StringMap> realmNamesCache_;
    std::optional<StringMap> realmShortNamesCache_;
    std::optional<StringMap> realmServersCache_;
    bool isUsingLocalTestEndPoint_ = false;
    std::shared_ptr<orvo::Timer> pendingNotice_;
};
