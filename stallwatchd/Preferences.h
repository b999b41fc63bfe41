// The daemon's preferences: the domain "com.tolvane.da" of the user "mobile", any host.
//
// refreshPreferences() re-reads every key (called at start-up and on the change notification);
// checkPreferences() is the internal build's first-run set-up. Both run on the main thread and
// change the shared StallWatch state; switching tracking off drops every watch.
#pragma once

namespace stallwatch {

inline constexpr const char* kPreferenceDomain = "com.tolvane.da";
inline constexpr const char* kPreferenceUser = "mobile";
inline constexpr const char* kPrefsChangedNotification =
    "com.tolvane.stallwatch.prefchangednotification";

void refreshPreferences();
void checkPreferences();
void synchronizePreferences();

}  // namespace stallwatch
