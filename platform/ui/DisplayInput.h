// orvo::DisplayInput: what a person does on the device screen, handed to the app through the
// paths of the test drivers (TestDrivers.h, TextViewDrivers.h), so that a tap in the browser is
// the tap a test makes.
//
// An event is a dictionary with a "type":
//   "tap"        {"id": view, "part": "accessory" | "clear" (optional)}: the innermost view under
//                the finger; the tap goes to the nearest view that takes it (a text field is
//                focused, a control tapped, an alert's button pressed, a table cell's row or its
//                detail button tapped).
//   "item"       {"id": bar button item}: a navigation bar or toolbar button.
//   "back"       {"navigation": controller}: the navigation bar's back button (pops the stack;
//                refused while the top screen's item hides it).
//   "alertAction" {"id": alert controller, "index": action}: a person picks an action.
//   "text"       {"text": characters}: keystrokes into the focused field or text view.
//   "deleteBackward", "return": the keyboard's delete and return keys.
//   "rotate"     {"orientation": "portrait" | "portraitUpsideDown" | "landscapeLeft" |
//                "landscapeRight"}: the device turns; the interface follows when the topmost
//                screen allows the orientation (see settleOrientation()).
//   "scroll"     {"id": table or scroll view, "y": offset}: the content was scrolled there.
//   "webContentSize" {"id": web view, "width", "height"}: what the browser measured of the page;
//                it becomes the web view's scroll-view content size.
// An event that names nothing known, or that the app refuses, answers an error naming why
// (domain kDisplayInputErrorDomain).
//
// Threads: main thread only.
#pragma once

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ui/Device.h"
#include "platform/ui/DisplayTree.h"

namespace orvo {

inline constexpr const char* kDisplayInputErrorDomain = "OrvoDisplayInputErrorDomain";

class DisplayInput {
public:
    explicit DisplayInput(const DisplayTree& tree) : tree_(tree) {}

    [[nodiscard]] Status apply(const Value& event);

    // Turns the interface to the device's orientation once the topmost screen allows it: the
    // screen's and the key window's sizes swap between portrait and landscape, and the status
    // bar takes the orientation. Called after every event and before every snapshot.
    void settleOrientation();

private:
    [[nodiscard]] Status tap(const Value& event);
    [[nodiscard]] Status tapView(View& view, const std::string& part);
    [[nodiscard]] Status back(const Value& event);
    [[nodiscard]] Status alertAction(const Value& event);
    [[nodiscard]] Status keys(const std::string& type, const Value& event);
    [[nodiscard]] Status rotate(const Value& event);
    [[nodiscard]] Status scroll(const Value& event);
    [[nodiscard]] Status webContentSize(const Value& event);
    std::shared_ptr<View> viewNamed(const Value& event, const char* key = "id") const;

    const DisplayTree& tree_;
    Orientation interfaceOrientation_ = Orientation::portrait;
};

}  // namespace orvo
