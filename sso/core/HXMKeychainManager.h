// HXMKeychainManager: store, search and remove keychain items described by HXMKeychainItemInfo,
// with the access-group fallbacks used when an item cannot be added.
//
// The application's access group is the first entry of "keychain-access-groups" in the resource
// "Entitlements.plist" of the main bundle (orvo::Bundle). A shared store that the keychain
// refuses with -25243 (no access) is tried again in that group, and, when that is refused too
// and a group was found, a third time without a group. A search answers none when nothing is
// found, one info for a single match, or a list of infos in the keychain's order.
//
// Stateless; every operation goes to the keychain (orvo::Keychain). Called on one thread at a
// time; the infos passed in are changed as each operation says. Nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sso/core/HXMKeychainItemInfo.h"

using HXMKeychainStatus = std::int32_t;

class HXMKeychainManager {
public:
    using SearchResult = std::variant<std::monostate, std::shared_ptr<HXMKeychainItemInfo>,
                                      std::vector<std::shared_ptr<HXMKeychainItemInfo>>>;

    static std::shared_ptr<HXMKeychainManager> sharedInstance();

    std::optional<std::string> obtainAccessGroup() const;
    std::optional<std::string> sharedAccessGroup() const { return std::nullopt; }
    std::optional<std::string> universalAccessGroup() const { return std::nullopt; }

    // Adds the item; 0 on success, else the keychain's status. `result` (when given) receives
    // what the keychain answered for the add (nothing in this keychain: null).
    HXMKeychainStatus storeItemWithInfo(HXMKeychainItemInfo& info, bool share,
                                        orvo::Value* result = nullptr) const;
    SearchResult searchItemWithInfo(HXMKeychainItemInfo& query) const;
    bool removeItemWithInfo(const HXMKeychainItemInfo& info) const;

    void dumpResults(const SearchResult& results) const { dumpResults(results, false); }
    void dumpResults(const SearchResult& results, bool printAttributes) const;
};
