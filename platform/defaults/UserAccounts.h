// orvo::UserAccounts: the device's user-account database.
//
// The device has one user account, as the phone does for its apps: "mobile", the user that every
// process of the system runs as (its login name), whose home is the device path "/var/mobile"
// (under the device root, see DeviceRoot). Any other name has no account and no home.
//
// A process may fix its own home for the preference and file functions: while the environment
// variable kFixedHomeVariable is set and not empty, currentHomeDirectory() is its value (an
// extension running in an app's container points it there).
//
// Pure lookups, safe from any thread; nothing fails loudly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvo {

class UserAccounts {
public:
    static constexpr const char* kFixedHomeVariable = "ORVO_FIXED_HOME";

    static std::string currentUserName();
    // The home folder's path on this host, empty for a name without an account.
    static std::optional<std::string> homeDirectory(std::string_view userName);
    static std::string currentHomeDirectory();
};

}  // namespace orvo
