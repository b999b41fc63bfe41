/*
 * Announces keyboard changes and reads the frames back out of the notifications. didShow() and
 * didHide() hand the same two frames, in opposite order, to post(), which stores each as a nested
 * dictionary of four numbers; frameBegin() and frameEnd() undo that packing. No state is kept
 * here, so each call posts a full pair of notifications.
 */
#include "platform/ui/Keyboard.h"

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Screen.h"

namespace orvo {

namespace {

Value rectValue(Rect rect) {
    return Dictionary{{"x", rect.minX()},
                      {"y", rect.minY()},
                      {"width", rect.size.width},
                      {"height", rect.size.height}};
}

Rect rectFrom(const Notification& notification, const char* key) {
    auto entry = notification.userInfo.find(key);
    // A missing key and a value that is not a dictionary both end as null here, and so as an empty
    // rectangle.
    const Dictionary* found =
        entry == notification.userInfo.end() ? nullptr : entry->second.dictionary();
    if (!found) {
        return {};
    }
    const Dictionary& fields = *found;
    auto number = [&fields](const char* name) {
        auto it = fields.find(name);
        // A field that is absent or not a number counts as 0; the others still come through.
        return it == fields.end() ? 0.0 : it->second.asReal().value_or(0);
    };
    return Rect::make(number("x"), number("y"), number("width"), number("height"));
}

void post(const char* willName, const char* didName, Rect begin, Rect end) {
    const Dictionary info{{kKeyboardFrameBeginUserInfoKey, rectValue(begin)},
                          {kKeyboardFrameEndUserInfoKey, rectValue(end)}};
    const auto& center = NotificationCenter::defaultCenter();
    center->post(willName, nullptr, info);
    center->post(didName, nullptr, info);
}

}  // namespace

// On a screen 480 high the top edge is 480 - 216 = 264.
Rect Keyboard::shownFrame() {
    const Rect screen = Screen::main().bounds();
    return Rect::make(0, screen.size.height - kKeyboardHeight, screen.size.width, kKeyboardHeight);
}

Rect Keyboard::hiddenFrame() {
    const Rect screen = Screen::main().bounds();
    return Rect::make(0, screen.size.height, screen.size.width, kKeyboardHeight);
}

void Keyboard::didShow() {
    post(kKeyboardWillShowNotification, kKeyboardDidShowNotification, hiddenFrame(), shownFrame());
}

void Keyboard::didHide() {
    post(kKeyboardWillHideNotification, kKeyboardDidHideNotification, shownFrame(), hiddenFrame());
}

Rect Keyboard::frameBegin(const Notification& notification) {
    return rectFrom(notification, kKeyboardFrameBeginUserInfoKey);
}

Rect Keyboard::frameEnd(const Notification& notification) {
    return rectFrom(notification, kKeyboardFrameEndUserInfoKey);
}

}  // namespace orvo
