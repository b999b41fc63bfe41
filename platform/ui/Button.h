// orvo::Button: a control with a title that a person taps (touch down, then touch up inside or
// outside). Threads: main thread only.
#pragma once

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace orvo {

// Adds only appearance to Control, which keeps the targets, the enabled flag and the sending of
// actions. The setters here just store their value: none of them sends an action or asks for a
// redraw.
class Button : public Control {
public:
    explicit Button(Rect frame = {}) : Control(frame) {}

    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    // Ownership is shared, so one image can serve several buttons. It is null until set, and null
    // removes it again.
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image); }
    Color titleColor() const { return titleColor_; }
    void setTitleColor(Color color) { titleColor_ = color; }
    const Font& titleFont() const { return titleFont_; }
    void setTitleFont(Font font) { titleFont_ = font; }
    Color titleShadowColor() const { return titleShadowColor_; }
    Size titleShadowOffset() const { return titleShadowOffset_; }
    // Colour and offset are replaced together; to change one, pass the other's current value back
    // in.
    void setTitleShadow(Color color, Size offset) {
        titleShadowColor_ = color;
        titleShadowOffset_ = offset;
    }

    // describe() starts the view's line with this name.
    std::string className() const override { return "Button"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    std::u16string title_;
    std::shared_ptr<Image> backgroundImage_;
    Color titleColor_{0, 0.48, 1, 1};
    Font titleFont_ = Font::systemFont(Font::kLabelFontSize);
    Color titleShadowColor_ = kClearColor;
    Size titleShadowOffset_;
};

}  // namespace orvo
