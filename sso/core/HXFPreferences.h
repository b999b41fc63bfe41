// Reading preferences by domain, user and host (foundation functions over orvo::PreferenceStore).
//
// While home-directory access is on (HXFSetHomedirAccess) values come from the preference store;
// a named user without a value there who is the process's own login user is asked again as the
// current user. While it is off only "any user" values are read, directly from the machine-wide
// file "<device root>/Library/Preferences/<domain>.plist"; other users read as absent. A value
// still absent comes from the defaults dictionary when one is given. The typed getters return a
// value only when it has (or, for the Get forms, converts to) the asked type.
//
// Preference reads never fail loudly and write no messages. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"
#include "platform/defaults/PreferenceStore.h"

using HXFPreferencesUser = orvo::PreferenceStore::User;
using HXFPreferencesHost = orvo::PreferenceStore::Host;

// The preference file of the address (see orvo::PreferenceStore), none for a user without a home.
std::optional<std::string> HXFPreferencesCopyPreferencesFilePath(std::string_view domain,
                                                                 const HXFPreferencesUser& user,
                                                                 const HXFPreferencesHost& host);

std::optional<orvo::Value> HXFPreferencesCopyValue(std::string_view key, std::string_view domain,
                                                   const HXFPreferencesUser& user,
                                                   const HXFPreferencesHost& host,
                                                   const orvo::Dictionary* defaults);
// The key's value in the property-list file "<folder>/<domain>.plist"; none on any failure.
std::optional<orvo::Value> HXFPreferencesCopyValueDirectlyFromFile(std::string_view folder,
                                                                   std::string_view key,
                                                                   std::string_view domain);
// The file's top-level dictionary. *errorText (when given) is set when the path is empty, when
// the file cannot be read ("Failed to create read stream with file <file URL>.") or when it is
// not a property list (the reader's own text); a list that is not a dictionary is none without
// an error text.
std::optional<orvo::Dictionary> HXFPreferencesCopyDictionaryWithContentsOfFile(
    std::string_view path, std::optional<std::string>* errorText);

std::optional<orvo::Array> HXFPreferencesCopyArray(std::string_view key, std::string_view domain,
                                                   const HXFPreferencesUser& user,
                                                   const HXFPreferencesHost& host,
                                                   const orvo::Dictionary* defaults);
std::optional<orvo::Dictionary> HXFPreferencesCopyDictionary(std::string_view key,
                                                             std::string_view domain,
                                                             const HXFPreferencesUser& user,
                                                             const HXFPreferencesHost& host,
                                                             const orvo::Dictionary* defaults);
std::optional<std::string> HXFPreferencesCopyString(std::string_view key, std::string_view domain,
                                                    const HXFPreferencesUser& user,
                                                    const HXFPreferencesHost& host,
                                                    const orvo::Dictionary* defaults);

// HXFGetBooleanValue of the value, succeeding only when the value reads as true or false.
bool HXFPreferencesGetBooleanValue(std::string_view key, std::string_view domain,
                                   const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                   const orvo::Dictionary* defaults, bool* value);
// HXFConvertTypeToInteger of the value.
bool HXFPreferencesGetIntegerValue(std::string_view key, std::string_view domain,
                                   const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                   const orvo::Dictionary* defaults, std::int64_t* value);
// A number as a real, or a text's leading decimal value (always a success).
bool HXFPreferencesGetDoubleValue(std::string_view key, std::string_view domain,
                                  const HXFPreferencesUser& user, const HXFPreferencesHost& host,
                                  const orvo::Dictionary* defaults, double* value);

// Synchronises the store's file of the address; false while home-directory access is off.
bool HXFPreferencesSynchronize(std::string_view domain, const HXFPreferencesUser& user,
                               const HXFPreferencesHost& host);
