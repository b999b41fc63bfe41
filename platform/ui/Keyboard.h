// orvo::Keyboard: the on-screen keyboard's notifications. The keyboard comes up when a view
// becomes its window's first responder while none was, and goes down when the window's first
// responder resigns and none follows (Window.h); a change from one responder to another keeps it
// up and posts nothing. Each change posts, on the process-wide notification centre and on the
// main thread, the will- and then the did- notification, with the keyboard's frames in screen
// coordinates before and after under kKeyboardFrameBeginUserInfoKey and
// kKeyboardFrameEndUserInfoKey (read them back with frameBegin() / frameEnd()). The keyboard is
// kKeyboardHeight high and as wide as the screen; hidden, it lies just below the screen.
//
// Threads: main thread only.
#pragma once

#include "platform/notify/Notification.h"
#include "platform/ui/Geometry.h"

namespace orvo {

inline constexpr const char* kKeyboardWillShowNotification = "OrvoKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "OrvoKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "OrvoKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "OrvoKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "OrvoKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "OrvoKeyboardFrameEndUserInfoKey";

class Keyboard {
public:
    static constexpr double kKeyboardHeight = 216;

    Keyboard() = delete;

    // The window's side: the keyboard's visibility changed.
    static void didShow();
    static void didHide();

    static Rect shownFrame();
    static Rect hiddenFrame();
    static Rect frameBegin(const Notification& notification);
    static Rect frameEnd(const Notification& notification);
};

}  // namespace orvo
