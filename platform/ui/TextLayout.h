// orvo::TextLayout: lines of a text set in a font and wrapped to a width, for views that show
// several lines (TextView.h): the text breaks at every newline, and a line that would be wider
// than the width breaks after its last space; a word wider than the whole width breaks between
// code points (a surrogate pair stays together). Spaces at a break hang past the width. Widths
// come from TextMeasurer, so layouts are the same on every machine.
//
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace orvo {

struct TextLine {
    std::size_t start = 0;   // first code unit of the line
    std::size_t length = 0;  // code units, without the newline that ends it
};

class TextLayout {
public:
    TextLayout() = delete;

    // At least one line, also for an empty text; a text ending in a newline ends with an empty
    // line. A width that is not positive keeps whole paragraphs.
    static std::vector<TextLine> lines(std::u16string_view text, const Font& font, double width);
    static double lineHeight(const Font& font);
    // Every line's height together.
    static double heightOf(std::u16string_view text, const Font& font, double width);
    // The caret's top left before the code unit `position` (clamped to the text), relative to the
    // top left of the first line, and one line high.
    static Rect caretRect(std::u16string_view text, const Font& font, double width,
                          std::size_t position);
};

}  // namespace orvo
