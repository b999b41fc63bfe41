/*
 * Keeps items as dictionaries in one file and adds, finds, changes and deletes them there. Each
 * operation first validates its dictionaries without a lock, then hands a body to inSession(),
 * which takes the lock, decodes the whole file, runs the body on the items and writes them back if
 * it succeeded and reported a change. The helpers rely on what validation proved, such as a class
 * that is present and text, so they must not be given unchecked dictionaries. The entitled groups
 * are shared by all Keychain objects and guarded by the same mutex as the file sessions.
 */
#include "platform/keychain/Keychain.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/keychain/KeychainCertificates.h"
#include "platform/keychain/detail/KeychainFile.h"

namespace orvo {
namespace {

constexpr const char* kKeychainFolder = "/var/Keychains";

using Items = std::vector<Dictionary>;

// The one lock of the process: guards the entitled groups and serialises the file sessions.
Mutex& keychainMutex() {
    static auto* mutex = new Mutex();  // outlives every static destructor
    return *mutex;
}

std::vector<std::string>& entitledGroups() ORVO_REQUIRES(keychainMutex()) {
    static auto* groups = new std::vector<std::string>{kKeychainDefaultAccessGroup};
    return *groups;
}

bool isEntitled(const std::string& group) ORVO_REQUIRES(keychainMutex()) {
    const auto& groups = entitledGroups();
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Options steer a search and are never compared with items: matches() skips them, and add, update
// and remove refuse them by validating with optionsAllowed false.
bool isOption(std::string_view key) {
    return key == kKeychainReturnData || key == kKeychainReturnAttributes ||
           key == kKeychainReturnRef || key == kKeychainMatchLimit;
}

bool isTextAttribute(std::string_view key) {
    return key == kKeychainService || key == kKeychainAccount || key == kKeychainLabel ||
           key == kKeychainAccessGroup;
}

bool isKnownClass(const Value& value) {
    const std::string* text = value.text();
    return text && (*text == kKeychainClassGenericPassword || *text == kKeychainClassCertificate);
}

// A text must be the "all" word. A number must be at least 1, which also keeps the later cast to
// std::size_t from turning a negative limit into a huge one.
bool isValidLimit(const Value& value) {
    if (value.isText()) {
        return *value.text() == kKeychainMatchLimitAll;
    }
    const auto count = value.isNumber() ? value.asInteger() : std::nullopt;
    return count && *count >= 1;
}

// Checks one entry on its own, so update() can use it for changes, which carry no class. Null is
// refused for any key.
bool isValidEntry(std::string_view key, const Value& value, bool optionsAllowed) {
    if (value.isNull()) {
        return false;
    }
    if (isOption(key)) {
        return optionsAllowed &&
               (key == kKeychainMatchLimit ? isValidLimit(value) : value.isBool());
    }
    if (key == kKeychainClass) {
        return isKnownClass(value);
    }
    if (key == kKeychainValueData) {
        return value.data() != nullptr;
    }
    // A key not known here passes with any value but null.
    return !isTextAttribute(key) || value.isText();
}

// True when every entry has the kind its key needs and the class is present.
bool isValidDictionary(const Dictionary& dictionary, bool optionsAllowed) {
    return dictionary.contains(kKeychainClass) &&
           std::all_of(dictionary.begin(), dictionary.end(), [&](const auto& entry) {
               return isValidEntry(entry.first, entry.second, optionsAllowed);
           });
}

// The pointer leads into the item itself, so it holds only while that entry stays in place.
const Value* attribute(const Dictionary& item, std::string_view key) {
    const auto found = item.find(key);
    return found != item.end() ? &found->second : nullptr;
}

// Validated dictionaries hold the access group as a text when they hold it at all.
bool namesForeignGroup(const Dictionary& dictionary) ORVO_REQUIRES(keychainMutex()) {
    // A dictionary without a group is not foreign: add() then fills in the default group, and a
    // query then covers all entitled groups.
    const Value* group = attribute(dictionary, kKeychainAccessGroup);
    return group && !isEntitled(*group->text());
}

bool isVisible(const Dictionary& item) ORVO_REQUIRES(keychainMutex()) {
    return !namesForeignGroup(item);
}

// Visibility is tested apart from the query, so a query that names no group still cannot reach
// items of other groups. Extra attributes of the item do not matter: a query for class and service
// matches an item that also has an account. An attribute the item lacks is a mismatch.
bool matches(const Dictionary& item, const Dictionary& query) ORVO_REQUIRES(keychainMutex()) {
    return isVisible(item) && std::all_of(query.begin(), query.end(), [&](const auto& entry) {
               if (isOption(entry.first)) {
                   return true;
               }
               const Value* value = attribute(item, entry.first);
               return value && *value == entry.second;
           });
}

// The attributes that make an item one of its kind: two items that agree on all of them are the
// same item.
std::vector<std::string_view> identityKeys(const Dictionary& item) {
    // The class is dereferenced unchecked; stored and validated items always have it as a text.
    if (*attribute(item, kKeychainClass)->text() == kKeychainClassCertificate) {
        return {kKeychainClass, kKeychainAccessGroup, kKeychainValueData};
    }
    return {kKeychainClass, kKeychainAccessGroup, kKeychainService, kKeychainAccount};
}

// The keys come from the first item alone. That is enough because the class is among them in both
// cases, so items of different classes already differ there.
bool sameIdentity(const Dictionary& a, const Dictionary& b) {
    const auto keys = identityKeys(a);
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
        const Value* x = attribute(a, key);
        const Value* y = attribute(b, key);
        // The pointers are equal here when both items lack the attribute, which counts as
        // agreement: two passwords of the same group and service, both without an account, are one
        // item. If only one has it, they differ.
        return x == y || (x && y && *x == *y);
    });
}

// Compares each pair once, so the cost grows with the square of the item count.
bool hasDuplicates(const Items& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (sameIdentity(items[i], items[j])) {
                return true;
            }
        }
    }
    return false;
}

struct SearchOptions {
    bool returnData = false;
    bool returnAttributes = false;
    bool returnRef = false;
    std::optional<std::size_t> limit = 1;  // empty: every match
};

// Reads the flags without checking their kind, so the query must have passed isValidDictionary()
// with options allowed. Absent options keep the defaults of SearchOptions.
SearchOptions searchOptions(const Dictionary& query) {
    SearchOptions options;
    if (const Value* flag = attribute(query, kKeychainReturnData)) {
        options.returnData = *flag->asBool();
    }
    if (const Value* flag = attribute(query, kKeychainReturnAttributes)) {
        options.returnAttributes = *flag->asBool();
    }
    if (const Value* flag = attribute(query, kKeychainReturnRef)) {
        options.returnRef = *flag->asBool();
    }
    if (const Value* limit = attribute(query, kKeychainMatchLimit)) {
        // "all" is the only text that validation lets through, so any text means no limit.
        options.limit = limit->isText()
                            ? std::nullopt
                            : std::optional(static_cast<std::size_t>(*limit->asInteger()));
    }
    return options;
}

// Builds the answer for one match. Attributes take precedence and the other flags add to them;
// without attributes, the reference is preferred to the data. For example, reference and data
// asked together give just the reference, or null for a password, which has none.
Value answerFor(const Dictionary& item, const SearchOptions& options) {
    if (options.returnAttributes) {
        Dictionary attributes = item;
        if (!options.returnData) {
            // Works on the copy, so the secret is left out of the answer unless it was asked for.
            attributes.erase(kKeychainValueData);
        }
        if (auto reference = options.returnRef ? keychain::valueReferenceOf(item) : std::nullopt) {
            attributes[kKeychainValueRef] = std::move(*reference);
        }
        return attributes;
    }
    if (options.returnRef) {
        return keychain::valueReferenceOf(item).value_or(Value());
    }
    if (options.returnData) {
        const Value* data = attribute(item, kKeychainValueData);
        // An item stored without value data answers with empty bytes, not null.
        return data ? *data : Value(Data{});
    }
    return Value();
}

Value answerFor(const std::vector<const Dictionary*>& found, const SearchOptions& options) {
    if (!options.returnData && !options.returnAttributes && !options.returnRef) {
        return Value();
    }
    // The shape follows the limit, not the number of matches: a limit of 5 with one match still
    // gives an array of one. Taking the front relies on search() having returned already when
    // nothing matched.
    if (options.limit == std::size_t{1}) {
        return answerFor(*found.front(), options);
    }
    Array answers;
    for (const Dictionary* item : found) {
        answers.push_back(answerFor(*item, options));
    }
    return answers;
}

// Empty contents are a keychain with no items yet. Otherwise one malformed element rejects the
// whole file: skipping it would make the next write drop it for good.
std::optional<Items> decodeItems(const Data& contents) {
    if (contents.empty()) {
        return Items{};
    }
    auto value = PropertyList::parse(contents);
    const Array* array = value ? value->array() : nullptr;
    if (!array) {
        return std::nullopt;
    }
    Items items;
    for (const Value& element : *array) {
        const Dictionary* item = element.dictionary();
        // Stored items must name their group, since namesForeignGroup() would treat one without a
        // group as visible to everyone.
        if (!item || !isValidDictionary(*item, false) || !item->contains(kKeychainAccessGroup)) {
            return std::nullopt;
        }
        items.push_back(*item);
    }
    return items;
}

// One locked read-modify-write of the keychain file. The body changes the items and says whether
// it did; the file is written only after a successful body that changed something.
using SessionBody = std::function<KeychainStatus(Items& items, bool& changed)>;

// The mutex is taken before the file is opened and, being declared first, is released after the
// file object is destroyed. The mutex is held while the body runs, so a body must not start
// another session or call setEntitledAccessGroups().
KeychainStatus inSession(const std::filesystem::path& folder, const SessionBody& body) {
    MutexLock lock(keychainMutex());
    KeychainFile file(folder);
    if (!file.open()) {
        return kKeychainIOFailure;
    }
    const auto contents = file.readContents();
    auto items = contents ? decodeItems(*contents) : std::nullopt;
    // Undecodable contents end the session before the body runs, so they are never overwritten.
    if (!items) {
        return kKeychainIOFailure;
    }
    bool changed = false;
    const KeychainStatus status = body(*items, changed);
    // The status is tested as well as the flag, because update() can set changed and then fail
    // with a duplicate.
    if (status != kKeychainSuccess || !changed) {
        return status;
    }
    const auto encoded =
        PropertyList::write(Array(items->begin(), items->end()), PropertyList::Format::Binary);
    // Encoding fails when an attribute holds something a property list cannot, which is blamed on
    // the caller's dictionary, not on the file.
    if (!encoded) {
        return kKeychainBadParameter;
    }
    return file.writeContents(*encoded) ? kKeychainSuccess : kKeychainIOFailure;
}

}  // namespace

Keychain::Keychain() : folder_(DeviceRoot::path(kKeychainFolder)) {}

void Keychain::setEntitledAccessGroups(std::vector<std::string> groups) {
    MutexLock lock(keychainMutex());
    // Applies to existing Keychain objects too, from their next session on. With an empty list no
    // stored item is visible and each add is refused.
    entitledGroups() = std::move(groups);
}

KeychainStatus Keychain::add(const Dictionary& attributes) const {
    // The conversion comes before validation so that the checks see the dictionary that will
    // really be stored.
    const auto stored = keychain::storedFormOf(attributes);
    if (!stored || !isValidDictionary(*stored, false)) {
        return kKeychainBadParameter;
    }
    return inSession(folder_, [&](Items& items, bool& changed) ORVO_REQUIRES(keychainMutex()) {
        Dictionary item = *stored;
        if (namesForeignGroup(item)) {
            return kKeychainNoAccess;
        }
        if (!item.contains(kKeychainAccessGroup)) {
            if (entitledGroups().empty()) {
                return kKeychainNoAccess;
            }
            // The group is filled in before the duplicate check because it is part of the
            // identity; without it the new item would not equal a stored one.
            item[kKeychainAccessGroup] = entitledGroups().front();
        }
        if (std::any_of(items.begin(), items.end(),
                        [&](const Dictionary& other) { return sameIdentity(item, other); })) {
            return kKeychainDuplicate;
        }
        items.push_back(std::move(item));
        changed = true;
        return kKeychainSuccess;
    });
}

KeychainStatus Keychain::search(const Dictionary& query, Value* result) const {
    if (result) {
        *result = Value();
    }
    if (!isValidDictionary(query, true)) {
        return kKeychainBadParameter;
    }
    const SearchOptions options = searchOptions(query);
    // The changed flag is left alone, so a search never writes the file.
    return inSession(folder_, [&](Items& items, bool&) ORVO_REQUIRES(keychainMutex()) {
        if (namesForeignGroup(query)) {
            return kKeychainNoAccess;
        }
        std::vector<const Dictionary*> found;
        for (const Dictionary& item : items) {
            // Without a limit the bound is the item count, which can never cut the search short.
            // Items are visited in stored order, so a limit of 2 gives the two oldest matches.
            if (found.size() < options.limit.value_or(items.size()) && matches(item, query)) {
                found.push_back(&item);
            }
        }
        if (found.empty()) {
            return kKeychainItemNotFound;
        }
        // The answer is built inside the session because the found pointers lead into its items.
        if (result) {
            *result = answerFor(found, options);
        }
        return kKeychainSuccess;
    });
}

KeychainStatus Keychain::update(const Dictionary& query, const Dictionary& changes) const {
    if (!isValidDictionary(query, false) || changes.contains(kKeychainClass) ||
        !std::all_of(changes.begin(), changes.end(), [](const auto& entry) {
            return isValidEntry(entry.first, entry.second, false);
        })) {
        return kKeychainBadParameter;
    }
    return inSession(folder_, [&](Items& items, bool& changed) ORVO_REQUIRES(keychainMutex()) {
        // The changes are checked too, so an item cannot be moved into a group this process has no
        // right to.
        if (namesForeignGroup(query) || namesForeignGroup(changes)) {
            return kKeychainNoAccess;
        }
        // Edits go to a copy so that a clash leaves the items as they were.
        Items updated = items;
        for (Dictionary& item : updated) {
            if (matches(item, query)) {
                for (const auto& [key, value] : changes) {
                    item.insert_or_assign(key, value);
                }
                changed = true;
            }
        }
        if (!changed) {
            return kKeychainItemNotFound;
        }
        // Checked after all edits, since the changed items can clash with each other: setting
        // account "c" on a query that matches accounts "a" and "b" of one service makes them the
        // same item.
        if (hasDuplicates(updated)) {
            return kKeychainDuplicate;
        }
        items = std::move(updated);
        return kKeychainSuccess;
    });
}

KeychainStatus Keychain::remove(const Dictionary& query) const {
    if (!isValidDictionary(query, false)) {
        return kKeychainBadParameter;
    }
    return inSession(folder_, [&](Items& items, bool& changed) ORVO_REQUIRES(keychainMutex()) {
        if (namesForeignGroup(query)) {
            return kKeychainNoAccess;
        }
        const auto erased =
            std::erase_if(items, [&](const Dictionary& item) ORVO_REQUIRES(keychainMutex()) {
                return matches(item, query);
            });
        changed = erased > 0;
        return changed ? kKeychainSuccess : kKeychainItemNotFound;
    });
}

}  // namespace orvo
