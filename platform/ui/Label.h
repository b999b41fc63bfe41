// orvo::Label: a view showing one text in a font, colour and alignment, on at most
// numberOfLines() lines (0: as many as the text needs; 1 unless set). A label of one line shows
// its first paragraph unwrapped; a label of several lines wraps its text to its width by words
// (TextLayout.h) and shows the first lines that it may.
//
// sizeThatFits() measures the text with TextMeasurer: for one line, the first paragraph's width
// (not bounded by the given width) and one line's height; for several, the widest line wrapped to
// the given width and the height of the lines shown. An empty text measures (0, 0).
//
// Threads: main thread only.
#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace orvo {

enum class TextAlignment { left, center, right };

class Label : public View {
public:
    explicit Label(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }

    const std::u16string& text() const { return text_; }
    void setText(std::u16string text) { text_ = std::move(text); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    std::size_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(std::size_t lines) { numberOfLines_ = lines; }

    Size sizeThatFits(Size size) const;
    // The frame's size becomes sizeThatFits() of its current width; the origin stays.
    void sizeToFit();

    std::string className() const override { return "Label"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    std::u16string text_;
    Font font_ = Font::systemFont(Font::kLabelFontSize);
    Color textColor_ = kBlackColor;
    TextAlignment alignment_ = TextAlignment::left;
    std::size_t numberOfLines_ = 1;
};

}  // namespace orvo
