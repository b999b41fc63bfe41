/*
 * Finds a preference value for a key, domain, user and host, and hands it out in the type the
 * caller wants. HXFPreferencesCopyValue makes the choice between store, machine-wide file and
 * defaults; the typed getters all call it and then check or convert what it found. The switch is
 * asked again on each lookup and no value is cached here. Reading a whole file as a dictionary is
 * a separate path, the only one that reports an error text.
 */
#include "sso/core/HXFPreferences.h"

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringFormat.h"
#include "platform/core/TextValues.h"
#include "platform/core/Url.h"
#include "platform/defaults/UserAccounts.h"
#include "sso/core/HXFConversions.h"
#include "sso/core/HXFHomeDirectory.h"

namespace {

using orvo::PreferenceStore;

constexpr std::string_view kMachineWidePreferences = "/Library/Preferences";

// Asks under the address as given first, so a value stored under the login name wins over the
// current user's. The second attempt changes only the user; key, domain and host stay the same.
std::optional<orvo::Value> storedValue(std::string_view key, std::string_view domain,
                                       const HXFPreferencesUser& user,
                                       const HXFPreferencesHost& host) {
    auto value = PreferenceStore::value(key, domain, user, host);
    const bool ownLoginName = user.kind == HXFPreferencesUser::Kind::Named &&
                              user.name == orvo::UserAccounts::currentUserName();
    if (!value && ownLoginName) {
        value = PreferenceStore::value(key, domain, HXFPreferencesUser::current(), host);
    }
    return value;
}

std::optional<orvo::Value> fileValue(std::string_view key, std::string_view domain,
                                     const HXFPreferencesUser& user) {
    // A named or current user gets none here instead of the machine-wide value. The host is not
    // passed in at all, so it makes no difference while access is off.
    if (user.kind != HXFPreferencesUser::Kind::Any) {
        return std::nullopt;
    }
    return HXFPreferencesCopyValueDirectlyFromFile(orvo::DeviceRoot::path(kMachineWidePreferences),
                                                   key, domain);
}

}  // namespace

std::optional<std::string> HXFPreferencesCopyPreferencesFilePath(std::string_view domain,
                                                                 const HXFPreferencesUser& user,
                                                                 const HXFPreferencesHost& host) {
    // The home-directory switch is not consulted here. A caller that must respect it tests it
    // first, as HXFLogSettingsSynchronizeWithPreferences does.
    return PreferenceStore::filePath(domain, user, host);
}

std::optional<orvo::Value> HXFPreferencesCopyValue(std::string_view key, std::string_view domain,
                                                   const HXFPreferencesUser& user,
                                                   const HXFPreferencesHost& host,
                                                   const orvo::Dictionary* defaults) {
    // The switch selects exactly one source: a key missing from the store is not looked up in the
    // machine-wide file.
    auto value =
        HXFGetHomedirAccess() ? storedValue(key, domain, user, host) : fileValue(key, domain, user);
    // The defaults fill in only for an absent value, not for one of the wrong type. If the store
    // holds a text and the defaults an array, HXFPreferencesCopyArray gives none.
    if (!value && defaults != nullptr) {
        if (const auto it = defaults->find(key); it != defaults->end()) {
            value = it->second;
        }
    }
    return value;
}

std::optional<orvo::Value> HXFPreferencesCopyValueDirectlyFromFile(std::string_view folder,
                                                                   std::string_view key,
                                                                   std::string_view domain) {
    const auto bytes = orvo::Files::read(orvo::formatString("%@/%@.plist", folder, domain));
    // An unreadable file is parsed as empty data, so it needs no branch of its own; a file that
    // cannot be read, a failed parse and a missing key all end in the null test below.
    const auto list = orvo::PropertyList::parse(bytes ? *bytes : orvo::Data());
    const orvo::Value* value = list ? list->find(key) : nullptr;
    // The pointer refers into the parsed list, which ends with this function, so the value is
    // copied out.
    return value != nullptr ? std::optional<orvo::Value>(*value) : std::nullopt;
}

// Each branch sets either the list or the error, never both. The later steps rely on this: an
// error always means that no dictionary is returned.
std::optional<orvo::Dictionary> HXFPreferencesCopyDictionaryWithContentsOfFile(
    std::string_view path, std::optional<std::string>* errorText) {
    std::optional<std::string> error;
    std::optional<orvo::Value> list;
    if (path.empty()) {
        error = orvo::formatString("Cannot make a file location from the path '%@'.", path);
    } else if (const auto bytes = orvo::Files::read(path)) {
        if (auto parsed = orvo::PropertyList::parse(*bytes)) {
            list = std::move(parsed).value();
        } else {
            const orvo::Error& parseError = parsed.error();
            // The error's localized description is preferred; its general description is used only
            // when that entry is missing.
            const auto text = parseError.userInfo.find(orvo::kLocalizedDescriptionKey);
            error = text != parseError.userInfo.end() ? text->second.description()
                                                      : parseError.description();
        }
    } else {
        error = orvo::formatString("Failed to create read stream with file %@.",
                                   orvo::Url::fileUrl(path).absoluteString());
    }
    // Written on success too, where it resets the caller's text to none, so a variable can be
    // reused without keeping an old error.
    if (errorText != nullptr) {
        *errorText = error;
    }
    // A file whose top level is an array, for example, ends here with no error text. Callers that
    // must tell this from a read failure have to look at the text as well as the result.
    if (!list || !list->dictionary()) {
        return std::nullopt;
    }
    return std::move(*list->dictionary());
}

std::optional<orvo::Array> HXFPreferencesCopyArray(std::string_view key, std::string_view domain,
                                                   const HXFPreferencesUser& user,
                                                   const HXFPreferencesHost& host,
                                                   const orvo::Dictionary* defaults) {
    // The type is checked, not converted, so a value of another type reads as absent. The
    // dictionary and string forms work the same way.
    auto value = HXFPreferencesCopyValue(key, domain, user, host, defaults);
    return value && value->array() ? std::optional<orvo::Array>(*value->array()) : std::nullopt;
}

std::optional<orvo::Dictionary> HXFPreferencesCopyDictionary(std::string_view key,
                                                             std::string_view domain,
                                                             const HXFPreferencesUser& user,
                                                             const HXFPreferencesHost& host,
                                                             const orvo::Dictionary* defaults) {
    auto value = HXFPreferencesCopyValue(key, domain, user, host, defaults);
    return value && value->dictionary() ? std::optional<orvo::Dictionary>(*value->dictionary())
                                        : std::nullopt;
}

std::optional<std::string> HXFPreferencesCopyString(std::string_view key, std::string_view domain,
                                                    const HXFPreferencesUser& user,
                                                    const HXFPreferencesHost& host,
                                                    const orvo::Dictionary* defaults) {
    auto value = HXFPreferencesCopyValue(key, domain, user, host, defaults);
    // The text belongs to the local value, so it is copied before that value goes away. A stored
    // number is not turned into text.
    return value && value->text() ? std::optional<std::string>(*value->text()) : std::nullopt;
}

bool HXFPreferencesGetBooleanValue(std::string_view key, std::string_view domain,
                                   const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                   const orvo::Dictionary* defaults, bool* value) {
    const auto stored = HXFPreferencesCopyValue(key, domain, user, host, defaults);
    // Three outcomes are needed: true, false and not readable as either. A plain bool would mix up
    // the last two.
    std::optional<bool> reading;
    if (stored && stored->text()) {
        reading = HXFStringGetBooleanValue(*stored->text());
    } else if (stored) {
        // Everything that is not a text goes to the number reading, arrays and dictionaries
        // included, and it may give none.
        reading = HXFNumberGetBooleanValue(*stored);
    }
    // On failure the caller's variable is left untouched, so a default placed there beforehand
    // survives.
    if (!reading) {
        return false;
    }
    *value = *reading;
    return true;
}

bool HXFPreferencesGetIntegerValue(std::string_view key, std::string_view domain,
                                   const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                   const orvo::Dictionary* defaults, std::int64_t* value) {
    // The optional goes to the converter as it is, so an absent value and one that does not
    // convert reach the caller through the same result. The log settings' storedInteger treats
    // both as "not set".
    return HXFConvertTypeToInteger(HXFPreferencesCopyValue(key, domain, user, host, defaults),
                                   value);
}

bool HXFPreferencesGetDoubleValue(std::string_view key, std::string_view domain,
                                  const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                  const orvo::Dictionary* defaults, double* value) {
    const auto stored = HXFPreferencesCopyValue(key, domain, user, host, defaults);
    if (!stored) {
        return false;
    }
    // A text counts as a success whatever it contains, so true does not prove that the text was
    // numeric. Only an absent value or one that is neither text nor number gives false.
    if (const auto* text = stored->text()) {
        *value = orvo::textRealValue(*text);
        return true;
    }
    // This test has to stay ahead of the reading below, which uses the result of asReal without
    // checking it.
    if (!stored->isNumber()) {
        return false;
    }
    *value = *stored->asReal();
    return true;
}

bool HXFPreferencesSynchronize(std::string_view domain, const HXFPreferencesUser& user,
                               const HXFPreferencesHost& host) {
    // With access off the store is not called at all. False therefore means either that access is
    // off or that the store itself returned false.
    return HXFGetHomedirAccess() && PreferenceStore::synchronize(domain, user, host);
}
