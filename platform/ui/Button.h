// orvo::Button: a control with a title that a person taps (touch down, then touch up inside or
// outside). Threads: main thread only.
#pragma once

#include <string>

#include "platform/ui/Control.h"

namespace orvo {

class Button : public Control {
public:
    explicit Button(Rect frame = {}) : Control(frame) {}

    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }

    std::string className() const override { return "Button"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    std::u16string title_;
};

}  // namespace orvo
