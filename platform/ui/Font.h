// orvo::Font: a typeface (regular or bold system face) at a size in points. A plain value.
//
// The system faces are DejaVu Sans and DejaVu Sans Bold from Debian's fonts-dejavu-core package,
// so that measured widths are the same on every machine (see TextMeasurer).
#pragma once

#include <string>

namespace orvo {

struct Font {
    enum class Weight { regular, bold };

    Weight weight = Weight::regular;
    double pointSize = 17;

    static constexpr double kLabelFontSize = 17;  // the standard size of a label's text
    static constexpr double kSystemFontSize = 14;

    static Font systemFont(double size) { return Font{Weight::regular, size}; }
    static Font boldSystemFont(double size) { return Font{Weight::bold, size}; }

    // The font file of the weight's face.
    std::string filePath() const;
    // "System 17" / "Bold 16", for text dumps.
    std::string description() const;

    friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace orvo
