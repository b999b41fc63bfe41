// orvo::TextMeasurer: the width in points of a line of text set in a font, from the glyph
// advances and kerning of the font file (FreeType), so that widths are real and reproducible.
//
// Characters the face lacks measure as its missing-glyph box. A font file that cannot be opened
// is a broken installation: widthOf() then answers an estimate of 0.5 em per code point, and
// status() reports the failure.
//
// Threads: any thread; faces are opened once per weight under a lock and kept for the process.
#pragma once

#include <string_view>

#include "platform/core/Result.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace orvo {

class TextMeasurer {
public:
    TextMeasurer() = delete;

    static double widthOf(std::u16string_view text, const Font& font);
    // The width of the text and the height of one line of the font (ascender to descender).
    static Size sizeOf(std::u16string_view text, const Font& font);
    [[nodiscard]] static Status status(const Font& font);
};

}  // namespace orvo
