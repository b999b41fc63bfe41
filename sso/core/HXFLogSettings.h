// The single-sign-on log's settings: level, destination and log file path.
//
// Each setting is read afresh on every use: an in-memory override when one is set (only
// HXFLogSettingsSynchronizeFromDictionary sets them), else the preference in the library's
// domain kHXFLogPreferencesAppID for the current user and any host (numbers or numeric texts for
// the level and destination), else the default. Levels 0 to 5 choose the kinds enabled:
//   0 none (0x000), 1 EMERGENCY..ERROR (0x00F), 2 also WARNING and NOTICE (0x03F, the default),
//   3 level 1 plus PROFILE (0x10F), 4 every kind but DEBUG (0x17F), 5 every kind (0x1FF).
// A stored level outside 0 to 5 counts as absent. Destinations: 0 system log (the default),
// 1 standard error, 2 system log plus the log file; other stored values are kept as they are
// (and make the log write nothing).
//
// The setters write the preference store without synchronising it. Threads: any thread; the
// overrides are guarded by one lock, the preferences by the store's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "sso/core/HXFTypes.h"

inline constexpr const char* kHXFLogPreferencesAppID =
    "com.tolvane.orq.jx.passvane.mobile.external";
inline constexpr const char* kHXFLogPreferencesKeyLogLevel = "HXCLogLevel";
inline constexpr const char* kHXFLogPreferencesKeyLogDestination = "HXCLogDestination";
inline constexpr const char* kHXFLogPreferencesKeyLogFilePath = "HXCLogFilePath";
inline constexpr const char* kHXFLogDefaultFilePath = "~/Library/Logs/Passvane.log";

enum HXFLogDestination : std::int64_t {
    kHXFLogDestinationSystemLog = 0,
    kHXFLogDestinationStandardError = 1,
    kHXFLogDestinationSystemLogAndFile = 2,
};

inline constexpr std::uint32_t kHXFLogDefaultLevel = 2;

std::uint32_t HXFLogSettingsGetLevelMask();
std::uint32_t HXFLogSettingsGetLevel();
std::int64_t HXFLogSettingsGetDestination();
std::optional<std::string> HXFLogSettingsGetFilePath();
// "EMERGENCY" ... "PROFILE" for kinds 0 to 8, "UNKNOWN" above.
std::string_view HXFLogSettingsGetLevelName(std::uint32_t kind);

void HXFLogSettingsSetLevel(std::uint32_t level);              // above 5: ignored
void HXFLogSettingsSetDestination(std::uint32_t destination);  // above 2: ignored
void HXFLogSettingsSetFilePath(HXFText path);                  // none removes the preference

// Reads the library's preference file (current user, any host) into the overrides; false when
// home-directory access is off or the file gives no dictionary.
bool HXFLogSettingsSynchronizeWithPreferences();
// Takes "HXCLogLevel" when it converts to an integer 0 to 5, "HXCLogDestination" when it converts
// to 0 to 2 and "HXCLogFilePath" when it is a text; other values leave that override alone.
void HXFLogSettingsSynchronizeFromDictionary(const orvo::Dictionary& dictionary);

// Unsets the three overrides.
void HXFLogSettingsResetOverridesForTesting();
