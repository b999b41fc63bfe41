// Names of the application's process-wide notifications, posted on the default notification
// centre by the application loop (ApplicationLoop.h) and by the system: state changes, a new
// preferred text size, a memory warning.
//
// The did-enter-background name is also exported as the C symbol
// OrvoApplicationDidEnterBackgroundNotification, so that a module opened with dlopen can find it
// by name. The texts live for the whole process. Threads: constants, any thread.
#pragma once

namespace orvo {

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "OrvoApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "OrvoApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "OrvoApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "OrvoApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "OrvoApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "OrvoApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "OrvoApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kContentSizeCategoryDidChangeNotification =
    "OrvoContentSizeCategoryDidChangeNotification";

// The system's side: a memory warning, or the participant chose another text size (the new
// category, e.g. "large", under the user-info key "category").
void postMemoryWarning();
void postContentSizeCategoryChange(const char* category);

}  // namespace orvo

extern "C" {
extern const char* const OrvoApplicationDidEnterBackgroundNotification;
}
