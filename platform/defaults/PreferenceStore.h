// orvo::PreferenceStore: preferences addressed by domain, user and host.
//
// A domain (an application or library identifier) has one property-list file per user and host:
//   any user,  any host:            "<root>/Network/Library/Preferences/<domain>.plist"
//   any user,  current/named host:  "<root>/Library/Preferences/<domain>.plist"
//   a user,    any host:            "<home>/Library/Preferences/<domain>.plist"
//   a user,    current host:        "<home>/Library/Preferences/ByHost/<domain>.plist"
//   a user,    named host:          "<home>/Library/Preferences/ByHost/<domain>.<host>.plist"
// where <root> is the device root and <home> the user's home (UserAccounts). A domain that is an
// absolute path names its file itself, "<domain>.plist", for every user and host (a process that
// reads another app's preferences from that app's container does so). A named user without
// an account has no file, so its values are absent and cannot be set. The current user's
// any-host file is the one orvo::UserDefaults keeps for the same domain.
//
// Each file is read on its first use and then kept in memory. setValue() changes the kept values
// only; synchronize() reads the file again, applies the changes made since the last synchronize
// on top of what it found, writes the result (atomically, creating folders) when there were
// changes, and keeps it. So other writers' values are seen after a synchronize, and pending
// changes win over them.
//
// Errors: reads never fail loudly (a missing or unreadable file, or one that is not a dictionary,
// reads as empty); synchronize() returns false when the file cannot be written (the changes
// stay pending) or the address has no file.
//
// Every member is thread-safe (one lock around the kept files).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace orvo {

class PreferenceStore {
public:
    // Whose preferences: any user, the current user or a user by name.
    struct User {
        enum class Kind { Any, Current, Named };
        Kind kind = Kind::Current;
        std::string name;  // for Named

        static User any() { return {Kind::Any, {}}; }
        static User current() { return {Kind::Current, {}}; }
        static User named(std::string name) { return {Kind::Named, std::move(name)}; }
    };
    // For which machine: any host, this host or a host by name.
    struct Host {
        enum class Kind { Any, Current, Named };
        Kind kind = Kind::Any;
        std::string name;  // for Named

        static Host any() { return {Kind::Any, {}}; }
        static Host current() { return {Kind::Current, {}}; }
        static Host named(std::string name) { return {Kind::Named, std::move(name)}; }
    };

    static std::optional<std::string> filePath(std::string_view domain, const User& user,
                                               const Host& host);

    static std::optional<Value> value(std::string_view key, std::string_view domain,
                                      const User& user, const Host& host);
    // An empty value removes the key.
    static void setValue(std::string_view key, std::optional<Value> value, std::string_view domain,
                         const User& user, const Host& host);
    static bool synchronize(std::string_view domain, const User& user, const Host& host);

    // Forgets every kept file and pending change.
    static void resetForTesting();
};

}  // namespace orvo
