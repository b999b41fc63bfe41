// orvo::HtmlText: what a page of HTML shows as text, and how tall that text is when set in a
// font at a width, for headless web views that have no layout engine of their own.
//
// plainParagraphs() drops comments, the head and the contents of script and style elements,
// ends a paragraph at every block element (p, div, br, li, headings, table rows, ...), decodes
// the common named entities and numeric character references, and collapses white space; empty
// paragraphs are left out. heightOf() wraps each paragraph at word boundaries (a word wider
// than the width gets a line of its own) and answers the number of lines times the font's line
// height, plus the page's margins (8 points above and below) when there is any text; 0 for a
// page without text. The text measurer sets the widths (TextMeasurer.h).
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"

namespace orvo {

class HtmlText {
public:
    HtmlText() = delete;

    static constexpr double kPageMargin = 8;

    static std::vector<std::u16string> plainParagraphs(std::string_view html);
    static std::size_t lineCount(const std::u16string& paragraph, double width, const Font& font);
    static double heightOf(std::string_view html, double width, const Font& font);
};

}  // namespace orvo
