// orvo::Label: a view showing one text in a font, colour and alignment. Threads: main thread only.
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

    std::string className() const override { return "Label"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    std::u16string text_;
    Font font_ = Font::systemFont(Font::kLabelFontSize);
    Color textColor_ = kBlackColor;
    TextAlignment alignment_ = TextAlignment::left;
};

}  // namespace orvo
