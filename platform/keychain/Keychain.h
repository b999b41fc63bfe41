// orvo::Keychain: the device's store of secret items, with attributes, access groups and the
// platform's status codes.
//
// An item is a dictionary of attributes. Its class (kKeychainClass) is a generic password or a
// certificate; its secret is the value data (kKeychainValueData, bytes); every other attribute
// (service, account, label, access group and any other key) is a text or any other value a
// property list can hold. A generic password is one item per access group, service and account;
// a certificate one item per access group and value data: adding a second is kKeychainDuplicate.
//
// Queries are attribute dictionaries too: an item matches when it holds every attribute of the
// query with an equal value (the class is required). A search also takes the options
// kKeychainReturnData, kKeychainReturnAttributes (booleans) and kKeychainMatchLimit (a positive
// integer or kKeychainMatchLimitAll; one when absent). Its result is, per match, the value data
// (data only), the attributes (attributes, with the value data when both are asked) or nothing
// (neither: only the status tells whether a match exists); with a limit of one the single
// value, else an array of them in the order the items were added.
//
// Access groups: the process is entitled to a list of groups (setEntitledAccessGroups(); at
// start the one group kKeychainDefaultAccessGroup). An item added without a group goes to the
// first entitled group; naming a group the process is not entitled to, or adding with no group
// entitled at all, is kKeychainNoAccess. Items of other groups are never seen.
//
// Storage: one file of the device's private area, "/var/Keychains/keychain.db" under the device
// root, encrypted whole with AES-256-GCM (a fresh nonce on every write) under a random key kept
// by the desktop's Secret Service when one answers on the session bus, else in "keychain.key"
// beside it (KeychainFile.h); both files are mode 0600. A Keychain reads the device root when it
// is made. Every operation is a locked read-modify-write of the file: thread-safe (one mutex per
// process) and safe across processes (an exclusive file lock); a write is atomic, so a failed one
// changes nothing. Keychains are cheap values; any number may be made, on any thread.
//
// Errors are the returned status; nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Value.h"

namespace orvo {

using KeychainStatus = std::int32_t;
inline constexpr KeychainStatus kKeychainSuccess = 0;
inline constexpr KeychainStatus kKeychainIOFailure = -36;  // the files cannot be read or written
inline constexpr KeychainStatus kKeychainBadParameter = -50;
inline constexpr KeychainStatus kKeychainNoAccess = -25243;
inline constexpr KeychainStatus kKeychainDuplicate = -25299;
inline constexpr KeychainStatus kKeychainItemNotFound = -25300;

// Attributes.
inline constexpr const char* kKeychainClass = "class";
inline constexpr const char* kKeychainClassGenericPassword = "genericPassword";
inline constexpr const char* kKeychainClassCertificate = "certificate";
inline constexpr const char* kKeychainService = "service";
inline constexpr const char* kKeychainAccount = "account";
inline constexpr const char* kKeychainLabel = "label";
inline constexpr const char* kKeychainAccessGroup = "accessGroup";
inline constexpr const char* kKeychainValueData = "valueData";

// Search options.
inline constexpr const char* kKeychainReturnData = "returnData";
inline constexpr const char* kKeychainReturnAttributes = "returnAttributes";
inline constexpr const char* kKeychainMatchLimit = "matchLimit";
inline constexpr const char* kKeychainMatchLimitAll = "all";

inline constexpr const char* kKeychainDefaultAccessGroup = "default";

class Keychain {
public:
    Keychain();

    // Adds one item; kKeychainDuplicate when an item with the same identity exists.
    KeychainStatus add(const Dictionary& attributes) const;
    // Finds the matching items; result (when given) receives the answer described above, and is
    // null when nothing was asked for or nothing matched.
    KeychainStatus search(const Dictionary& query, Value* result = nullptr) const;
    // Gives every matching item the changed attributes (not the class); kKeychainDuplicate when
    // that would make two items one, and then nothing changes.
    KeychainStatus update(const Dictionary& query, const Dictionary& changes) const;
    // Deletes every matching item.
    KeychainStatus remove(const Dictionary& query) const;

    // The access groups of this process, the first one the default for new items.
    static void setEntitledAccessGroups(std::vector<std::string> groups);

private:
    std::filesystem::path folder_;
};

}  // namespace orvo
