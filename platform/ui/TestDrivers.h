// Drivers that act as a person would on the screen, for tests and scripted runs. Each one takes
// the person's path: a tap reaches only a view that is on screen and takes touches (and a control
// only when enabled); typing goes to the key window's first responder, one character (a whole
// code point, so a surrogate pair stays together) per keystroke, through the field's delegate;
// a paste or replacement is one change. Each driver answers an error naming why nothing happened
// (domain kTestDriverErrorDomain), or success.
//
// Threads: main thread only. Nothing here runs the run loop; a test runs it to see what a
// driver's action queued for later (presentations, dismissals).
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

namespace orvo::driver {

inline constexpr const char* kTestDriverErrorDomain = "OrvoTestDriverErrorDomain";

// A control: touch down, then touch up inside. A text field: focus().
[[nodiscard]] Status tap(View& view);
[[nodiscard]] Status tap(BarButtonItem& item);
// Touch down on the button, then the finger leaves it and lifts (touch up outside).
[[nodiscard]] Status pressAndReleaseOutside(Button& button);
[[nodiscard]] Status focus(TextField& field);
// Keystrokes into the first responder; an error when any keystroke was refused (the others
// still land, as they would for a person).
[[nodiscard]] Status type(std::u16string_view text);
[[nodiscard]] Status paste(std::u16string_view text);
// Selects `range` of the first responder and types `text` over it as one change.
[[nodiscard]] Status replace(TextRange range, std::u16string_view text);
[[nodiscard]] Status tapClear(TextField& field);
// The return key of the keyboard, for the first responder.
[[nodiscard]] Status pressReturn();
[[nodiscard]] Status tapRow(TableView& table, IndexPath indexPath);
// Taps each row in turn, as a person picks several rows while the table edits with multiple
// selection; an error (and no further taps) at the first row that did not change.
[[nodiscard]] Status selectRows(TableView& table, const std::vector<IndexPath>& rows);
// The row's detail button (a detail or detail-disclosure accessory mark).
[[nodiscard]] Status tapAccessory(TableView& table, IndexPath indexPath);
// Swipes across the row and taps the uncovered button with that title.
[[nodiscard]] Status swipe(TableView& table, IndexPath indexPath, std::u16string_view title);
// In the editing mode, the row's delete button and then the confirming delete.
[[nodiscard]] Status deleteRow(TableView& table, IndexPath indexPath);
[[nodiscard]] Status tapButton(AlertView& alert, std::int64_t buttonIndex);
// Turns the device: its orientation and the status bar's, then the orientation notification;
// when the topmost screen of the key window allows the orientation, the screen takes its shape
// (Screen::turnTo), and the screens hear the new size.
void rotate(Orientation orientation);
// Tilts the device (each axis from -1 to +1); the key window's views follow their motion effects.
void tilt(double horizontal, double vertical);

}  // namespace orvo::driver
