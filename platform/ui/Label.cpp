/*
 * Measures a label's text and sizes its frame to it. sizeToFit() rests on sizeThatFits(), which
 * breaks the text into lines, drops those over the limit and takes the widest of the rest.
 */
#include "platform/ui/Label.h"

#include <algorithm>

#include "platform/ui/TextLayout.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf16.h"

namespace orvo {

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) {
        return {};
    }
    const std::u16string_view text = text_;
    // Width 0 asks for unwrapped lines, so a one-line label ignores the given width.
    auto lines = TextLayout::lines(text, font_, numberOfLines_ == 1 ? 0 : size.width);
    const std::size_t shown = numberOfLines_ == 0 ? lines.size() : numberOfLines_;
    if (lines.size() > shown) {
        lines.resize(shown);
    }
    double width = 0;
    for (const auto& line : lines) {
        std::u16string_view shown = text.substr(line.start, line.length);
        // Only the measured view shrinks; text_ keeps its spaces.
        while (!shown.empty() && shown.back() == u' ') {
            shown.remove_suffix(1);  // spaces at a break hang past the width
        }
        width = std::max(width, TextMeasurer::widthOf(shown, font_));
    }
    return {width, static_cast<double>(lines.size()) * TextLayout::lineHeight(font_)};
}

void Label::sizeToFit() {
    Rect frame = this->frame();
    // Only the current width matters to the result; the old height is ignored.
    frame.size = sizeThatFits(frame.size);
    setFrame(frame);
}

void Label::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("\"" + toUtf8(text_) + "\"");
    facts.push_back(font_.description());
    if (numberOfLines_ != 1) {
        facts.push_back("lines=" + std::to_string(numberOfLines_));
    }
    View::describeFacts(facts);
}

}  // namespace orvo
