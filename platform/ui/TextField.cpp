/*
 * Keeps the field's text, selection and editing state in step, and reports a person's changes.
 * Program changes go straight in through setText(), while userReplace() and userClear() first ask
 * the delegate and end in textChangedByPerson(), which sends the control event and then the
 * notification. Gaining and losing first responder status switches editing_, without which
 * userReplace() refuses everything. The selection set here stays inside the text.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/Utf16.h"

namespace orvo {

void TextField::setText(std::u16string_view text) {
    text_ = text;
    selection_ = {text_.size(), 0};
}

void TextField::setSelectedRange(TextRange range) {
    // For a text of 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    std::size_t location = std::min(range.location, text_.size());
    selection_ = {location, std::min(range.length, text_.size() - location)};
}

const std::shared_ptr<UndoManager>& TextField::undoManager() {
    if (!undoManager_) {
        undoManager_ = std::make_shared<UndoManager>();
    }
    return undoManager_;
}

Rect TextField::clearButtonRectForBounds(Rect bounds) const {
    // In bounds of 200 by 31 at the origin, the button lands at x 173, y 6.
    constexpr double kSide = 19;
    return Rect::make(bounds.maxX() - 8 - kSide, bounds.minY() + (bounds.size.height - kSide) / 2,
                      kSide, kSide);
}

Rect TextField::textRectForBounds(Rect bounds) const {
    // The width is measured up to the clear button, shown or not, so the text does not shift when
    // it appears. In the same 200-point bounds, the text runs from 2 to 171. A subclass that moves
    // the button moves this edge too.
    return Rect::make(bounds.minX() + 2, bounds.minY() + 2,
                      clearButtonRectForBounds(bounds).minX() - bounds.minX() - 4,
                      bounds.size.height - 4);
}

bool TextField::isClearButtonShown() const {
    if (text_.empty()) {
        return false;
    }
    switch (clearButtonMode_) {
        case ClearButtonMode::whileEditing:
            return editing_;
        case ClearButtonMode::unlessEditing:
            return !editing_;
        case ClearButtonMode::always:
            return true;
        case ClearButtonMode::never:
            break;
    }
    return false;
}

bool TextField::userReplace(TextRange range, std::u16string_view replacement) {
    if (!editing_ || range.end() > text_.size()) {
        return false;
    }
    // Asked before anything changes, so the delegate still sees the old text and selection.
    if (auto delegate = this->delegate();
        delegate && !delegate->textFieldShouldChangeCharacters(*this, range, replacement)) {
        return false;
    }
    text_.replace(range.location, range.length, replacement);
    // Replacing {1, 2} of "abcd" with "xyz" gives "axyzd" and puts the caret at 4.
    selection_ = {range.location + replacement.size(), 0};
    textChangedByPerson();
    return true;
}

bool TextField::userClear() {
    // Editing is not required: with the modes always and unlessEditing, a field without focus can
    // be cleared.
    if (!isClearButtonShown()) {
        return false;
    }
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldClear(*this)) {
        return false;
    }
    text_.clear();
    selection_ = {};
    textChangedByPerson();
    return true;
}

// Only asks; the field itself neither changes its text nor gives up the focus.
bool TextField::userReturn() {
    auto delegate = this->delegate();
    return !delegate || delegate->textFieldShouldReturn(*this);
}

bool TextField::canBecomeFirstResponder() const {
    return isEnabled() && isUserInteractionEnabled();
}

bool TextField::willBecomeFirstResponder() {
    auto delegate = this->delegate();
    return !delegate || delegate->textFieldShouldBeginEditing(*this);
}

void TextField::didBecomeFirstResponder() {
    // Set before anyone is told, so the delegate, actions and observers already see the field as
    // editing.
    editing_ = true;
    if (auto delegate = this->delegate()) {
        delegate->textFieldDidBeginEditing(*this);
    }
    sendActions(kEditingDidBegin);
    post(kTextDidBeginEditingNotification);
}

void TextField::didResignFirstResponder() {
    // Cleared first, so a userReplace() from the listeners below is refused.
    editing_ = false;
    if (auto delegate = this->delegate()) {
        delegate->textFieldDidEndEditing(*this);
    }
    sendActions(kEditingDidEnd);
    post(kTextDidEndEditingNotification);
}

void TextField::describeFacts(std::vector<std::string>& facts) const {
    if (text_.empty()) {
        facts.push_back("placeholder=\"" + toUtf8(placeholder_) + "\"");
    } else if (secure_) {
        // One star per UTF-16 unit, so a character stored as a surrogate pair shows as two.
        facts.push_back("\"" + std::string(text_.size(), '*') + "\"");
    } else {
        facts.push_back("\"" + toUtf8(text_.view()) + "\"");
    }
    if (editing_) {
        facts.push_back("editing caret=" + std::to_string(selection_.location));
    }
    Control::describeFacts(facts);
}

void TextField::textChangedByPerson() {
    sendActions(kEditingChanged);
    post(kTextDidChangeNotification);
}

void TextField::post(const char* name) {
    // The field must be owned by a shared pointer by now, or shared_from_this() throws.
    NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

}  // namespace orvo
