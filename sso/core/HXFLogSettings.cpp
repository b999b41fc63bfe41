/*
 * Supplies the log's level, destination and file path, and changes them in two separate ways. The
 * setters write only to the preference store, while the synchronise functions fill in-memory
 * overrides from a dictionary. The getters look at the overrides first, so a value written by a
 * setter stays hidden while an override for that setting exists.
 */
#include "sso/core/HXFLogSettings.h"

#include <array>

#include "platform/defaults/PreferenceStore.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "sso/core/HXFConversions.h"
#include "sso/core/HXFHomeDirectory.h"
#include "sso/core/HXFPreferences.h"

namespace {

// Also sizes the mask table, so a new level needs both a higher limit and another mask.
constexpr std::uint32_t kHighestLevel = 5;
constexpr std::int64_t kHighestDestination = kHXFLogDestinationSystemLogAndFile;
// Indexed by level, with bit n standing for kind n. Level 2 is 0x03F, bits 0 to 5, so the test for
// INFO (1 << 6 = 0x040) fails.
constexpr std::array<std::uint32_t, kHighestLevel + 1> kLevelMasks = {0x000, 0x00F, 0x03F,
                                                                      0x10F, 0x17F, 0x1FF};
// Indexed by kind, so the order must match HXFLogKind.
constexpr std::array<std::string_view, 9> kKindNames = {
    "EMERGENCY", "ALERT", "CRITICAL", "ERROR", "WARNING", "NOTICE", "INFO", "DEBUG", "PROFILE"};

// Each field is optional so that "not overridden" differs from a real setting such as level 0.
struct Overrides {
    orvo::Mutex mutex;
    std::optional<std::uint32_t> level ORVO_GUARDED_BY(mutex);
    std::optional<std::int64_t> destination ORVO_GUARDED_BY(mutex);
    std::optional<std::string> filePath ORVO_GUARDED_BY(mutex);
};

Overrides& overrides() {
    static Overrides* instance = new Overrides();  // outlives every static destructor
    return *instance;
}

// Runs during a log call's level test, so the preference readers below it must not log: a message
// from them could lead back here without end.
std::optional<std::int64_t> storedInteger(const char* key) {
    std::int64_t value = 0;
    if (!HXFPreferencesGetIntegerValue(key, kHXFLogPreferencesAppID, HXFPreferencesUser::current(),
                                       HXFPreferencesHost::any(), nullptr, &value)) {
        return std::nullopt;
    }
    return value;
}

void store(const char* key, std::optional<orvo::Value> value) {
    orvo::PreferenceStore::setValue(key, std::move(value), kHXFLogPreferencesAppID,
                                    HXFPreferencesUser::current(), HXFPreferencesHost::any());
}

std::optional<std::int64_t> integerIn(const orvo::Dictionary& dictionary, const char* key,
                                      std::int64_t highest) {
    const auto it = dictionary.find(key);
    std::int64_t value = 0;
    // The order matters: the entry is used only once it is known to exist, and the value is
    // compared only after it has been converted. With a highest of 5, 5 is accepted and 6 or -1
    // gives none.
    if (it == dictionary.end() || !HXFConvertTypeToInteger(it->second, &value) || value < 0 ||
        value > highest) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::uint32_t HXFLogSettingsGetLevelMask() {
    // The index stays within the table because each source of the level is limited to 0 to 5: the
    // override by integerIn, the preference by the getter, and the default is 2.
    return kLevelMasks[HXFLogSettingsGetLevel()];
}

std::uint32_t HXFLogSettingsGetLevel() {
    {
        // The inner block releases the lock before the preference is read, so the store is never
        // entered with this lock held.
        Overrides& o = overrides();
        orvo::MutexLock lock(o.mutex);
        if (o.level) {
            return *o.level;
        }
    }
    const auto stored = storedInteger(kHXFLogPreferencesKeyLogLevel);
    // The range is tested on the 64-bit value, before narrowing. Otherwise 4294967298 (2^32 + 2)
    // would turn into level 2.
    if (stored && *stored >= 0 && *stored <= kHighestLevel) {
        return static_cast<std::uint32_t>(*stored);
    }
    return kHXFLogDefaultLevel;
}

std::int64_t HXFLogSettingsGetDestination() {
    {
        Overrides& o = overrides();
        orvo::MutexLock lock(o.mutex);
        if (o.destination) {
            return *o.destination;
        }
    }
    // Unlike the level, a stored number is handed on without a range test, so callers need a
    // branch for unknown destinations, as HXFLogImpl has.
    return storedInteger(kHXFLogPreferencesKeyLogDestination).value_or(kHXFLogDestinationSystemLog);
}

std::optional<std::string> HXFLogSettingsGetFilePath() {
    {
        Overrides& o = overrides();
        orvo::MutexLock lock(o.mutex);
        if (o.filePath) {
            // The copy for the caller is made while the lock is still held.
            return o.filePath;
        }
    }
    return HXFPreferencesCopyString(kHXFLogPreferencesKeyLogFilePath, kHXFLogPreferencesAppID,
                                    HXFPreferencesUser::current(), HXFPreferencesHost::any(),
                                    nullptr);
}

std::string_view HXFLogSettingsGetLevelName(std::uint32_t kind) {
    return kind < kKindNames.size() ? kKindNames[kind] : "UNKNOWN";
}

void HXFLogSettingsSetLevel(std::uint32_t level) {
    if (level <= kHighestLevel) {
        store(kHXFLogPreferencesKeyLogLevel, orvo::Value(static_cast<std::int32_t>(level)));
    }
}

void HXFLogSettingsSetDestination(std::uint32_t destination) {
    if (destination <= kHighestDestination) {
        store(kHXFLogPreferencesKeyLogDestination,
              orvo::Value(static_cast<std::int32_t>(destination)));
    }
}

void HXFLogSettingsSetFilePath(HXFText path) {
    store(kHXFLogPreferencesKeyLogFilePath,
          path ? std::optional<orvo::Value>(orvo::Value(*path)) : std::nullopt);
}

bool HXFLogSettingsSynchronizeWithPreferences() {
    if (!HXFGetHomedirAccess()) {
        return false;
    }
    const auto path = HXFPreferencesCopyPreferencesFilePath(
        kHXFLogPreferencesAppID, HXFPreferencesUser::current(), HXFPreferencesHost::any());
    std::optional<std::string> error;
    const auto dictionary =
        path ? HXFPreferencesCopyDictionaryWithContentsOfFile(*path, &error) : std::nullopt;
    // The error text is used only as a sign of failure and then dropped. On each failure path the
    // overrides keep their earlier values.
    if (!dictionary || error) {
        return false;
    }
    HXFLogSettingsSynchronizeFromDictionary(*dictionary);
    return true;
}

void HXFLogSettingsSynchronizeFromDictionary(const orvo::Dictionary& dictionary) {
    // Conversion and lookup happen before the lock is taken, so it is held only for the
    // assignments. A key that has gone from the dictionary does not clear an earlier override;
    // that takes HXFLogSettingsResetOverridesForTesting.
    const auto level = integerIn(dictionary, kHXFLogPreferencesKeyLogLevel, kHighestLevel);
    const auto destination =
        integerIn(dictionary, kHXFLogPreferencesKeyLogDestination, kHighestDestination);
    const auto path = dictionary.find(kHXFLogPreferencesKeyLogFilePath);
    Overrides& o = overrides();
    orvo::MutexLock lock(o.mutex);
    if (level) {
        o.level = static_cast<std::uint32_t>(*level);
    }
    if (destination) {
        o.destination = *destination;
    }
    if (path != dictionary.end() && path->second.isText()) {
        o.filePath = *path->second.text();
    }
}

void HXFLogSettingsResetOverridesForTesting() {
    Overrides& o = overrides();
    orvo::MutexLock lock(o.mutex);
    o.level.reset();
    o.destination.reset();
    o.filePath.reset();
}
