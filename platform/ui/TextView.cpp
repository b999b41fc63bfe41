/*
 * Keeps the text, its selection and the editing state, and treats the program's changes apart from
 * a person's. The setters only assign, while the user calls need the editing flag, which the
 * first-responder hooks switch, and report to the delegate. Measuring is left to TextLayout, at
 * the width that remains between the left and right insets.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/notify/NotificationCenter.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Utf16.h"

namespace orvo {

void TextView::setText(std::u16string text) {
    text_ = std::move(text);
    selection_ = {text_.size(), 0};
}

void TextView::setSelectedRange(TextRange range) {
    // The location is clamped first so that the subtraction cannot wrap around: in a text of 5
    // units {3, 10} becomes {3, 2}, and {9, 1} becomes {5, 0}.
    const std::size_t location = std::min(range.location, text_.size());
    selection_ = {location, std::min(range.length, text_.size() - location)};
}

Size TextView::sizeThatFits(Size size) const {
    return {size.width,
            inset_.top + TextLayout::heightOf(text_, font_, wrapWidth(size.width)) + inset_.bottom};
}

Rect TextView::caretRect(std::size_t position) const {
    Rect caret = TextLayout::caretRect(text_, font_, wrapWidth(frame().size.width), position);
    caret.origin.x += inset_.left;
    caret.origin.y += inset_.top;
    return caret;
}

bool TextView::userReplace(TextRange range, std::u16string_view replacement) {
    // An impossible range is turned down before the delegate is asked.
    if (!editing_ || range.end() > text_.size()) {
        return false;
    }
    auto keep = shared_from_this();  // a delegate may let the view go
    // Locked once for the whole edit, so the delegate that was asked is also the one told, even if
    // its owner drops it meanwhile.
    const auto delegate = this->delegate();
    if (delegate && !delegate->shouldChangeText(*this, range, replacement)) {
        return false;
    }
    // Text and caret are both updated before anyone hears of it. Replacing {1, 3} of "hello" with
    // "ipp" gives "hippo" and the caret at 4.
    text_.replace(range.location, range.length, replacement);
    selection_ = {range.location + replacement.size(), 0};
    post(kTextDidChangeNotification);
    if (delegate) {
        delegate->textViewDidChange(*this);
        delegate->textViewDidChangeSelection(*this);
    }
    return true;
}

bool TextView::userSelect(TextRange range) {
    if (!editing_ || range.end() > text_.size()) {
        return false;
    }
    selection_ = range;
    if (const auto delegate = this->delegate()) {
        delegate->textViewDidChangeSelection(*this);
    }
    return true;
}

void TextView::didBecomeFirstResponder() {
    // Set before the post, so observers and the delegate already find the view editing.
    editing_ = true;
    post(kTextDidBeginEditingNotification);
    if (const auto delegate = this->delegate()) {
        delegate->textViewDidBeginEditing(*this);
    }
}

void TextView::didResignFirstResponder() {
    // Cleared first, so an edit tried by an observer of the ending is refused.
    editing_ = false;
    post(kTextDidEndEditingNotification);
    if (const auto delegate = this->delegate()) {
        delegate->textViewDidEndEditing(*this);
    }
}

void TextView::post(const char* name) {
    // shared_from_this() requires the view to be owned by a std::shared_ptr.
    NotificationCenter::defaultCenter()->post(name, shared_from_this());
}

void TextView::describeFacts(std::vector<std::string>& facts) const {
    ScrollView::describeFacts(facts);
    facts.push_back("text=\"" + toUtf8(text_) + "\"");
    if (editing_) {
        facts.push_back("editing");
    }
}

}  // namespace orvo
