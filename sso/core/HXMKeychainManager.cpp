/*
 * Stores, finds and deletes keychain items by passing the attributes of an HXMKeychainItemInfo to
 * orvo::Keychain. A shared store may take up to three attempts, rewriting the info's access group
 * between them, with one group read from the bundled entitlements. Searches turn the raw answer
 * into none, one info or a list, and log a failure instead of returning it. A removal goes
 * straight to the keychain; at debug level it is wrapped in two searches whose results are only
 * logged.
 */
#include "sso/core/HXMKeychainManager.h"

#include "platform/core/Bundle.h"
#include "platform/core/Error.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/keychain/Keychain.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMFactory.h"

namespace {

constexpr const char* kAccessGroupsKey = "keychain-access-groups";
constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
constexpr std::uint64_t kDumpLimit = 1000;

// Wraps the status in an OSStatus-domain error so that its description can be logged; the error
// goes no further.
orvo::Value statusError(HXMKeychainStatus status) {
    const orvo::Error error{kOSStatusErrorDomain, status, {}};
    return orvo::Value(error.description());
}

std::string infoText(const HXMKeychainItemInfo& info) {
    return orvo::Value(info.attributes()).description();
}

// Clears `result` before each attempt, so a retry leaves no value from an earlier one; a null
// `result` is allowed.
HXMKeychainStatus add(const HXMKeychainItemInfo& info, orvo::Value* result) {
    if (result) {
        *result = orvo::Value();
    }
    return orvo::Keychain().add(info.attributes());
}

}  // namespace

std::shared_ptr<HXMKeychainManager> HXMKeychainManager::sharedInstance() {
    auto factory = HXMFactory::defaultFactory();
    return factory ? factory->keychain() : nullptr;
}

// Reads the bundle on each call and keeps nothing. A missing file, unreadable bytes, a failed
// parse, an absent key or a first entry that is not text all give none.
std::optional<std::string> HXMKeychainManager::obtainAccessGroup() const {
    const auto url = orvo::Bundle::main()->urlForResource("Entitlements", "plist");
    if (!url) {
        HXF_LOG(kHXFLogKindInfo, "Failed to resolve path to Entitlements.plist");
        return std::nullopt;
    }
    orvo::Error error;
    const auto bytes = orvo::Files::read(url->path());
    if (!bytes) {
        error = bytes.error();
    }
    // A read failure is turned into a failed parse result, so both kinds of failure share the
    // check and log below.
    const auto plist =
        bytes ? orvo::PropertyList::parse(*bytes) : orvo::Result<orvo::Value>(std::move(error));
    if (!plist) {
        HXF_LOG(kHXFLogKindError,
                "Failed to parse Entitlements.plist file with the following error: %@",
                plist.error());
        return std::nullopt;
    }
    const orvo::Value* groups = plist->find(kAccessGroupsKey);
    if (!groups) {
        HXF_LOG(kHXFLogKindInfo, "Entitlements.plist does not contain %@ entry", kAccessGroupsKey);
        return std::nullopt;
    }
    const orvo::Array* list = groups->array();
    // Later entries are not tried: ["A", "B"] gives "A", while [1, "B"] gives none.
    if (!list || list->empty() || !list->front().text()) {
        return std::nullopt;
    }
    const std::string group = *list->front().text();
    HXF_LOG(kHXFLogKindDebug, "Access group is %@", group);
    return group;
}

// Changes `info`: with `share` set, its access group is left at the one used in the last attempt.
// Without `share` the caller's group is kept and there is a single attempt.
HXMKeychainStatus HXMKeychainManager::storeItemWithInfo(HXMKeychainItemInfo& info, bool share,
                                                        orvo::Value* result) const {
    HXF_LOG(kHXFLogKindDebug, "Storing info to keychain for sharing: %@...", share ? "YES" : "NO");
    if (share) {
        info.setAccessGroup(universalAccessGroup());
    }
    HXMKeychainStatus status = add(info, result);
    bool fellBack = false;
    // Only a no-access refusal leads to a retry; any other status is returned after the first
    // attempt. With a group "G" found, the attempts use the universal group (none here), then "G",
    // then none. With no group found, the second attempt is made without one and is the last.
    if (status == orvo::kKeychainNoAccess && share) {
        fellBack = true;
        HXF_LOG(kHXFLogKindInfo, "Failed to add info to %@ access group",
                info.accessGroup().value_or("(null)"));
        const auto group = obtainAccessGroup();
        if (!group) {
            HXF_LOG(kHXFLogKindWarning,
                    "Failed to resolve access application group. SSO between applications not "
                    "available.");
        }
        info.setAccessGroup(group);
        status = add(info, result);
        if (status == orvo::kKeychainNoAccess && group) {
            info.setAccessGroup(std::nullopt);
            status = add(info, result);
            if (status != orvo::kKeychainSuccess) {
                HXF_LOG(kHXFLogKindError,
                        "Failed to add info to keychain on 3rd attempt with %d error", status);
                return status;
            }
            return orvo::kKeychainSuccess;
        }
    }
    if (status == orvo::kKeychainSuccess) {
        HXF_LOG(kHXFLogKindInfo, "Successfully stored info to access group %@",
                info.accessGroup().value_or("(null)"));
        return orvo::kKeychainSuccess;
    }
    if (fellBack) {
        HXF_LOG(kHXFLogKindError, "Failed to add info to keychain on 2nd attempt with %d error",
                status);
    } else {
        HXF_LOG(kHXFLogKindError,
                "Failed to add info to keychain with %d error with universal access group", status);
    }
    return status;
}

// Sets the return-attributes flag on the caller's query, as the infos are rebuilt from the
// returned attributes. Not found and failure both come back as none, so only the log tells them
// apart.
HXMKeychainManager::SearchResult HXMKeychainManager::searchItemWithInfo(
    HXMKeychainItemInfo& query) const {
    query.setReturnAttributes(true);
    orvo::Value found;
    const HXMKeychainStatus status = orvo::Keychain().search(query.attributes(), &found);
    if (status == orvo::kKeychainItemNotFound) {
        HXF_LOG(kHXFLogKindDebug, "Item not found in the keychain");
        return {};
    }
    if (status != orvo::kKeychainSuccess) {
        HXF_LOG(kHXFLogKindError, "Search in keychain failed with error: %@", statusError(status));
        return {};
    }
    if (found.isNull()) {
        HXF_LOG(kHXFLogKindError,
                "Item was not found in the keychain although the search "
                "succeeded");
        HXF_LOG(kHXFLogKindError, "Search in keychain failed with error: %@",
                statusError(orvo::kKeychainItemNotFound));
        return {};
    }
    if (const orvo::Dictionary* single = found.dictionary()) {
        return std::make_shared<HXMKeychainItemInfo>(*single);
    }
    if (const orvo::Array* many = found.array()) {
        std::vector<std::shared_ptr<HXMKeychainItemInfo>> infos;
        for (const auto& element : *many) {
            // One element that is not a dictionary discards the whole list, including infos
            // already built. An empty array gives an empty list, not none.
            if (!element.dictionary()) {
                HXF_LOG(kHXFLogKindError, "Error while trying to fetch Keychain information");
                return {};
            }
            infos.push_back(std::make_shared<HXMKeychainItemInfo>(*element.dictionary()));
        }
        return infos;
    }
    HXF_LOG(kHXFLogKindError, "Error while trying to fetch Keychain information");
    return {};
}

// Returns true also when nothing matched, so repeating a delete succeeds.
bool HXMKeychainManager::removeItemWithInfo(const HXMKeychainItemInfo& info) const {
    HXF_LOG(kHXFLogKindDebug, "Deleting items with attributes: %@", infoText(info));
    const bool listing = (HXFLogSettingsGetLevelMask() & (1u << kHXFLogKindDebug)) != 0;
    if (listing) {
        // The limit goes on a copy, because `info` also supplies the attributes of the delete and
        // must not carry the limit or the return flag.
        HXMKeychainItemInfo listed = info;
        listed.setReturnLimit(kDumpLimit);
        dumpResults(searchItemWithInfo(listed));
    }
    const HXMKeychainStatus status = orvo::Keychain().remove(info.attributes());
    if (status != orvo::kKeychainSuccess && status != orvo::kKeychainItemNotFound) {
        HXF_LOG(kHXFLogKindError, "Error %d did occur while deliting token", status);
        return false;
    }
    HXF_LOG(kHXFLogKindInfo, "Successfully deleted. Checking presence of item in keychain.");
    if (listing) {
        HXMKeychainItemInfo listed = info;
        listed.setReturnLimit(kDumpLimit);
        dumpResults(searchItemWithInfo(listed));
    }
    return true;
}

// Expects a non-null pointer in the single case, as searchItemWithInfo builds it. A list logs its
// count, and its items only when `printAttributes` is set.
void HXMKeychainManager::dumpResults(const SearchResult& results, bool printAttributes) const {
    if (std::holds_alternative<std::monostate>(results)) {
        HXF_LOG(kHXFLogKindDebug, "NO ITEMS FOUND");
    } else if (const auto* single = std::get_if<std::shared_ptr<HXMKeychainItemInfo>>(&results)) {
        HXF_LOG(kHXFLogKindDebug, "FOUND ITEM: %@", infoText(**single));
    } else {
        const auto& many = std::get<std::vector<std::shared_ptr<HXMKeychainItemInfo>>>(results);
        HXF_LOG(kHXFLogKindDebug, "FOUND %d ITEMS", static_cast<int>(many.size()));
        if (printAttributes) {
            for (const auto& item : many) {
                HXF_LOG(kHXFLogKindDebug, "FOUND ITEM: %@", infoText(*item));
            }
        }
    }
}
