/*
 * Turns a person's gestures into calls on controls, fields and tables, first checking whether the
 * gesture could happen and answering with an error if not. Views and controls are checked by
 * reachable(), while the table drivers ask the table itself and then call its methods for a
 * person's actions. Typing, pasting, replacing and the return key name no target: they go to the
 * field that focusedField() finds in the key window, so a field must have taken the focus
 * beforehand. Where an action may release its target, the driver holds a shared pointer during the
 * call.
 */
#include "platform/ui/TestDrivers.h"

#include <unicode/utf16.h>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orvo::driver {

namespace {

// Refusals share code 1, so only the description tells them apart.
Status refused(std::string reason) {
    return Error{kTestDriverErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(reason)}}};
}

// Reports the first obstacle found, in the order window, touches, enabled. A view that is not a
// control passes the last check.
Status reachable(View& view) {
    if (!view.window()) {
        return refused(view.className() + " is not in a window");
    }
    if (!view.acceptsTouches()) {
        return refused(view.className() + " is hidden or takes no touches");
    }
    if (auto* control = dynamic_cast<Control*>(&view); control && !control->isEnabled()) {
        return refused(view.className() + " is disabled");
    }
    return {};
}

Result<TextField*> focusedField() {
    auto window = Application::shared().keyWindow();
    if (!window) {
        return Error{kTestDriverErrorDomain, 1, {{kLocalizedDescriptionKey, "no key window"}}};
    }
    auto* field = dynamic_cast<TextField*>(window->firstResponder().get());
    if (!field) {
        return Error{kTestDriverErrorDomain, 1, {{kLocalizedDescriptionKey, "no field has focus"}}};
    }
    return field;
}

}  // namespace

Status tap(View& view) {
    // A text field is also a control, so it must be caught before the general case: tapping it
    // gives it the focus and sends no touch events.
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        return focus(*field);
    }
    auto* control = dynamic_cast<Control*>(&view);
    if (!control) {
        return refused(view.className() + " is not a control");
    }
    if (auto status = reachable(view); !status) {
        return status;
    }
    auto keep = control->shared_from_this();  // an action may release the control
    control->sendActions(kTouchDown);
    control->sendActions(kTouchUpInside);
    return {};
}

Status tap(BarButtonItem& item) {
    if (!item.isEnabled()) {
        return refused("the bar button item is disabled");
    }
    item.sendAction();
    return {};
}

Status pressAndReleaseOutside(Button& button) {
    if (auto status = reachable(button); !status) {
        return status;
    }
    // Held for the same reason as in tap(): the touch-down action may release the button before
    // the second event is sent.
    auto keep = button.shared_from_this();
    button.sendActions(kTouchDown);
    button.sendActions(kTouchUpOutside);
    return {};
}

Status focus(TextField& field) {
    if (auto status = reachable(field); !status) {
        return status;
    }
    if (!field.becomeFirstResponder()) {
        return refused("the field did not take the focus");
    }
    return {};
}

Status type(std::u16string_view text) {
    // The focus is looked up once for the whole text. If a keystroke ends editing, the remaining
    // ones still go to this field, which refuses them.
    auto field = focusedField();
    if (!field) {
        return field.status();
    }
    bool allTaken = true;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        // Moves i past one code point, so a letter is a slice of one unit and a surrogate pair a
        // slice of two.
        U16_FWD_1(text.data(), i, text.size());
        TextField& target = **field;
        // The replacement stands left of the &&, so it runs even after an earlier refusal. The
        // selection is read anew each time: the first accepted keystroke replaces the selected
        // text and the next ones follow the moved caret.
        allTaken =
            target.userReplace(target.selectedRange(), text.substr(start, i - start)) && allTaken;
    }
    return allTaken ? Status() : refused("a keystroke was refused");
}

Status paste(std::u16string_view text) {
    auto field = focusedField();
    if (!field) {
        return field.status();
    }
    // The whole text goes in as one replacement, so the delegate is asked once and either all of
    // it lands or none.
    return (*field)->userReplace((*field)->selectedRange(), text)
               ? Status()
               : refused("the paste was refused");
}

Status replace(TextRange range, std::u16string_view text) {
    auto field = focusedField();
    if (!field) {
        return field.status();
    }
    // Must come before setSelectedRange(), which would silently clamp the range. If the delegate
    // refuses afterwards, the text stays but the range remains selected.
    if (range.end() > (*field)->text().size()) {
        return refused("the range is outside the text");
    }
    (*field)->setSelectedRange(range);
    return (*field)->userReplace(range, text) ? Status() : refused("the replacement was refused");
}

Status tapClear(TextField& field) {
    if (auto status = reachable(field); !status) {
        return status;
    }
    if (!field.isClearButtonShown()) {
        return refused("the clear button is not shown");
    }
    return field.userClear() ? Status() : refused("clearing was refused");
}

Status pressReturn() {
    auto field = focusedField();
    if (!field) {
        return field.status();
    }
    // The delegate may release the field while it handles the key. Its answer is not passed on, so
    // success means only that the key was pressed.
    auto keep = (*field)->shared_from_this();
    (*field)->userReturn();
    return {};
}

Status tapRow(TableView& table, IndexPath indexPath) {
    if (!table.acceptsTouches()) {
        return refused("the table is hidden or takes no touches");
    }
    return table.selectRowByPerson(indexPath) ? Status() : refused("no row was selected");
}

Status selectRows(TableView& table, const std::vector<IndexPath>& rows) {
    for (const auto& row : rows) {
        // Rows tapped before a failure stay as the taps left them; nothing is rolled back.
        if (auto status = tapRow(table, row); !status) {
            return status;
        }
    }
    return {};
}

Status tapAccessory(TableView& table, IndexPath indexPath) {
    if (!table.acceptsTouches()) {
        return refused("the table is hidden or takes no touches");
    }
    return table.tapAccessoryByPerson(indexPath) ? Status()
                                                 : refused("the row shows no detail button");
}

Status swipe(TableView& table, IndexPath indexPath, std::u16string_view title) {
    if (!table.acceptsTouches()) {
        return refused("the table is hidden or takes no touches");
    }
    if (table.isEditing()) {
        return refused("the table is editing: rows are not swiped");
    }
    // The first button with a matching title wins. One without a handler still counts as tapped.
    for (const auto& action : table.swipeActions(indexPath)) {
        if (action.title == title) {
            auto keep = table.shared_from_this();  // the handler may release the table
            if (action.handler) {
                action.handler();
            }
            return {};
        }
    }
    return refused("the swipe uncovers no such button");
}

Status deleteRow(TableView& table, IndexPath indexPath) {
    if (!table.acceptsTouches()) {
        return refused("the table is hidden or takes no touches");
    }
    if (!table.isEditing()) {
        return refused("the table is not editing");
    }
    // Committing runs the data source's code, which may release the table.
    auto keep = table.shared_from_this();
    return table.commitEditingByPerson(indexPath) ? Status()
                                                  : refused("the row shows no delete button");
}

Status tapButton(AlertView& alert, std::int64_t buttonIndex) {
    return alert.tapButtonByPerson(buttonIndex) ? Status() : refused("no such visible button");
}

void rotate(Orientation orientation) {
    // Both orientations are set before the notification goes out, so observers that read them see
    // the new values.
    Device::current().setOrientation(orientation);
    Application::shared().setStatusBarOrientation(orientation);
    NotificationCenter::defaultCenter()->post(Device::kOrientationDidChangeNotification);
    auto window = Application::shared().keyWindow();
    // Looked up after the notification, so a controller presented by an observer is the one asked.
    auto top = window ? window->topmostViewController() : nullptr;
    // The supported orientations are a bit mask indexed by the enum value: a value of 3 tests bit
    // 8. If the bit is missing, the device stays turned but the screen keeps its shape.
    if (top && orientation != Orientation::unknown &&
        (top->supportedInterfaceOrientations() & (1u << static_cast<int>(orientation)))) {
        Screen::main().turnTo(orientation);
    }
}

void tilt(double horizontal, double vertical) {
    if (auto window = Application::shared().keyWindow()) {
        window->applyTilt(horizontal, vertical);
    }
}

}  // namespace orvo::driver
