// HXFPrincipal: an account of the single-sign-on service, a user name within a realm, and its
// one-line principal string "<escaped user name>@<realm>".
//
// Escaping touches the user name only: each blank becomes "#", then each "@" becomes "%"; parsing
// reverses it ("#" to blank, then "%" to "@"). "#" and "%" in a user name are not escaped, so such
// names do not survive a round trip. Empty parts are stored as none. The principal string is
// built on demand and cached until either part changes. Principals are equal when their principal
// strings are (two principals without one are equal only when they are the same object).
//
// Archiving writes the user name under "HXFPrincipalName" and the realm under
// "HXFPrincipalRealm" of a keyed archive (a dictionary); absent parts are left out.
//
// Threads: every member runs under the object's recursive lock, so any thread may use them; the
// getters return copies. Shared by std::shared_ptr.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/dispatch/RecursiveMutex.h"
#include "sso/core/HXFTypes.h"

inline constexpr const char* kHXFPrincipalNameKey = "HXFPrincipalName";
inline constexpr const char* kHXFPrincipalRealmKey = "HXFPrincipalRealm";

class HXFPrincipal {
public:
    static std::shared_ptr<HXFPrincipal> principalWithUserName(HXFText userName, HXFText realm);
    static std::shared_ptr<HXFPrincipal> principalWithPrincipalString(HXFText principalString);
    static std::shared_ptr<HXFPrincipal> initWithCoder(const orvo::Dictionary& coder);

    HXFPrincipal() = default;
    HXFPrincipal(const HXFPrincipal&) = delete;
    HXFPrincipal& operator=(const HXFPrincipal&) = delete;

    // Copies taken under the lock, so a reader never holds a reference into a part that another
    // thread replaces.
    std::optional<std::string> userName() const;
    std::optional<std::string> realm() const;
    void setUserName(HXFText userName);
    void setRealm(HXFText realm);

    std::optional<std::string> principalString() const;
    // Two pieces around one "@" set both parts; none clears both; anything else changes nothing.
    void setPrincipalString(HXFText principalString);
    void releaseCaches() const;

    // The principal string, or "<escaped user name or <NULL>>@<realm or <NULL>>".
    std::string description() const;
    bool isEqual(const HXFPrincipal* other) const;
    bool isEqualTo(const HXFPrincipal* other) const { return isEqual(other); }
    std::size_t hash() const;  // 0 without a principal string

    std::shared_ptr<HXFPrincipal> copy() const;
    void encodeWithCoder(orvo::Dictionary& coder) const;

private:
    void setPart(std::optional<std::string>& part, HXFText value) ORVO_REQUIRES(mutex_);

    mutable orvo::RecursiveMutex mutex_;
    std::optional<std::string> userName_ ORVO_GUARDED_BY(mutex_);
    std::optional<std::string> realm_ ORVO_GUARDED_BY(mutex_);
    mutable std::optional<std::string> principalString_ ORVO_GUARDED_BY(mutex_);  // the cache
};

// The user name with blanks as "#" and "@" as "%".
std::string HXFPrincipalEscapedUserName(std::string_view userName);
