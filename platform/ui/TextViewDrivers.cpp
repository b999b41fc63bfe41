/*
 * Plays a person's input by way of userReplace() and userSelect(), so the editing state and the
 * delegate's refusals count as they would for real input. A text view must have the focus first,
 * through focus() or otherwise; the remaining drivers look it up in the key window at the start of
 * each call. A false answer from the view becomes an error with a readable reason.
 */
#include "platform/ui/TextViewDrivers.h"

#include <unicode/utf16.h>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace orvo::driver {

namespace {

Status refused(std::string reason) {
    return Error{kTestDriverErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(reason)}}};
}

// The pointer is borrowed and does not keep the view alive. The cast gives null both for no first
// responder and for one of another kind, so both get the same error.
Result<TextView*> focusedTextView() {
    auto window = Application::shared().keyWindow();
    if (!window) {
        return refused("no key window").error();
    }
    auto* view = dynamic_cast<TextView*>(window->firstResponder().get());
    if (!view) {
        return refused("no text view has focus").error();
    }
    return view;
}

}  // namespace

Status focus(TextView& view) {
    // The checks before becomeFirstResponder() exist to give a more precise reason than its plain
    // false.
    if (!view.window()) {
        return refused("the text view is not in a window");
    }
    if (!view.acceptsTouches()) {
        return refused("the text view is hidden or takes no touches");
    }
    if (!view.becomeFirstResponder()) {
        return refused("the text view did not take the focus");
    }
    return {};
}

Status typeText(std::u16string_view text) {
    auto view = focusedTextView();
    if (!view) {
        return view.status();
    }
    bool allTaken = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        U16_FWD_1(text.data(), i, text.size());
        // The selection is read anew for each keystroke: typing "xy" over a selected "abc" first
        // leaves "x" with the caret at 1, then inserts "y" there.
        TextView& target = **view;
        // userReplace() stands left of the && so that it still runs after an earlier refusal.
        allTaken =
            target.userReplace(target.selectedRange(), text.substr(start, i - start)) && allTaken;
    }
    return allTaken ? Status() : refused("a keystroke was refused");
}

Status pasteText(std::u16string_view text) {
    auto view = focusedTextView();
    if (!view) {
        return view.status();
    }
    // The whole text goes in as one replacement, so the delegate is asked once, not per code
    // point.
    return (*view)->userReplace((*view)->selectedRange(), text) ? Status()
                                                                : refused("the paste was refused");
}

Status deleteBackward(std::size_t count) {
    auto view = focusedTextView();
    if (!view) {
        return view.status();
    }
    TextView& target = **view;
    for (std::size_t n = 0; n < count; ++n) {
        TextRange range = target.selectedRange();
        // A selection uses up one count whatever its length: with "bc" selected in "abc", a count
        // of 2 removes "bc" and then "a".
        if (range.length == 0) {
            if (range.location == 0) {
                // Running out of text before the count is an error, but the deletions already made
                // stay.
                return refused("nothing before the caret");
            }
            std::size_t start = range.location;
            // Steps over a whole surrogate pair: from a caret at 3 behind "a" and a pair, start
            // becomes 1 and the range {1, 2}.
            U16_BACK_1(target.text().data(), 0, start);
            range = {start, range.location - start};
        }
        if (!target.userReplace(range, u"")) {
            return refused("the deletion was refused");
        }
    }
    return {};
}

Status moveCaret(std::size_t position) {
    auto view = focusedTextView();
    if (!view) {
        return view.status();
    }
    // A position past the end is refused by userSelect(), not clamped.
    return (*view)->userSelect({position, 0}) ? Status() : refused("the caret cannot go there");
}

}  // namespace orvo::driver
