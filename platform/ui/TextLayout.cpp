/*
 * Turns a text into line ranges, counted in UTF-16 code units of the whole text, and derives
 * heights and caret positions from them. The text is split at newlines, and each non-empty
 * paragraph is wrapped by measuring ever longer candidates, first at spaces and, if none fits,
 * between code points. Nothing is cached: height and caret each lay the text out again, so they
 * agree only when given the same text, font and width.
 */
#include "platform/ui/TextLayout.h"

#include <unicode/utf16.h>

#include <algorithm>

#include "platform/ui/TextMeasurer.h"

namespace orvo {

namespace {

constexpr double kCaretWidth = 2;

bool isSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// The end of the longest run of whole code points from `start` that fits `width`; at least one.
// Widths grow with the run, so the fitting end is searched by halves.
std::size_t fittingPrefix(std::u16string_view text, std::size_t start, std::size_t end,
                          const Font& font, double width) {
    // Needs start < end, so that there is an entry to return; wrapParagraph() calls it only with
    // text left over.
    std::vector<std::size_t> ends;  // the end of each code point after `start`
    for (std::size_t at = start; at < end;) {
        U16_FWD_1(text.data(), at, end);
        ends.push_back(at);
    }
    std::size_t low = 0;  // ends[low] always goes on the line
    std::size_t high = ends.size();
    // Entries from `high` on are known not to fit. With five one-unit code points of which three
    // fit, low/high go 0/5, 2/5, 2/3, and ends[2] = 3 is the answer.
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        if (TextMeasurer::widthOf(text.substr(start, ends[middle] - start), font) <= width) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return ends[low];
}

// Wraps one paragraph [start, end) into `out`.
void wrapParagraph(std::u16string_view text, std::size_t start, std::size_t end, const Font& font,
                   double width, std::vector<TextLine>& out) {
    std::size_t lineStart = start;
    while (true) {
        // A width of zero or less is tested first, so such a paragraph becomes one line without
        // being measured.
        if (width <= 0 ||
            TextMeasurer::widthOf(text.substr(lineStart, end - lineStart), font) <= width) {
            out.push_back({lineStart, end - lineStart});
            return;
        }
        // The last break after a space whose text before it fits.
        std::size_t breakAt = lineStart;
        // At 10 points a character and width 50, "aa bb cc" passes at index 2 (20 points) and
        // index 5 (50 points), so the first line is {0, 6} and the next {6, 2}.
        for (std::size_t at = lineStart; at < end; ++at) {
            // Only the last space of a run is a candidate, which keeps the whole run on the line
            // it ends.
            if (!isSpace(text[at]) || (at + 1 < end && isSpace(text[at + 1]))) {
                continue;
            }
            std::size_t wordEnd = at;
            while (wordEnd > lineStart && isSpace(text[wordEnd - 1])) {
                --wordEnd;
            }
            // Measured without the trailing spaces, which is what lets them hang. Later candidates
            // are only wider, so the search ends here.
            if (TextMeasurer::widthOf(text.substr(lineStart, wordEnd - lineStart), font) > width) {
                break;
            }
            breakAt = at + 1;
        }
        // No candidate fitted. fittingPrefix() takes at least one code point, so the loop advances
        // even when a single character is too wide.
        if (breakAt == lineStart) {
            breakAt = fittingPrefix(text, lineStart, end, font, width);
        }
        out.push_back({lineStart, breakAt - lineStart});
        if (breakAt >= end) {
            return;  // only hanging spaces were left over
        }
        lineStart = breakAt;
    }
}

}  // namespace

std::vector<TextLine> TextLayout::lines(std::u16string_view text, const Font& font, double width) {
    std::vector<TextLine> out;
    std::size_t start = 0;
    while (true) {
        // The newline belongs to no line: "a\n" gives {0, 1} and then {2, 0}.
        const std::size_t newline = text.find(u'\n', start);
        const std::size_t end = newline == std::u16string_view::npos ? text.size() : newline;
        if (start == end) {
            out.push_back({start, 0});
        } else {
            wrapParagraph(text, start, end, font, width, out);
        }
        if (newline == std::u16string_view::npos) {
            return out;
        }
        start = newline + 1;
    }
}

double TextLayout::lineHeight(const Font& font) {
    return TextMeasurer::sizeOf(u"", font).height;
}

double TextLayout::heightOf(std::u16string_view text, const Font& font, double width) {
    return static_cast<double>(lines(text, font, width).size()) * lineHeight(font);
}

Rect TextLayout::caretRect(std::u16string_view text, const Font& font, double width,
                           std::size_t position) {
    position = std::min(position, text.size());
    const auto all = lines(text, font, width);
    std::size_t index = 0;
    // The last line starting at or before the position wins, so a caret at a wrap stands at the
    // start of the lower line: with {0, 6} and {6, 2}, position 6 is on the second line at x = 0.
    // A position on a newline stays at the end of the line before it.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].start <= position) {
            index = i;
        }
    }
    const TextLine& line = all[index];
    const std::size_t into = std::min(position, line.start + line.length) - line.start;
    const double x = TextMeasurer::widthOf(text.substr(line.start, into), font);
    const double height = lineHeight(font);
    return Rect::make(x, static_cast<double>(index) * height, kCaretWidth, height);
}

}  // namespace orvo
