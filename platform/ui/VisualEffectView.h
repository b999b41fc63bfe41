// orvo::VisualEffectView: a view that blurs what lies beneath it (headless: the effect is a
// recorded style; the dump shows it). Threads: main thread only.
#pragma once

#include "platform/ui/View.h"

namespace orvo {

class VisualEffectView : public View {
public:
    enum class BlurStyle { extraLight, light, dark };

    explicit VisualEffectView(BlurStyle style, Rect frame = {}) : View(frame), style_(style) {}

    BlurStyle blurStyle() const { return style_; }

    std::string className() const override { return "VisualEffectView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    BlurStyle style_;
};

}  // namespace orvo
