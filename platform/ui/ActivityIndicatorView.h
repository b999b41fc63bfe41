// orvo::ActivityIndicatorView: the spinning wheel that says work is under way, in one of the
// system's styles (a large white one, a small white one, a small grey one) or a colour of its
// own; hidden while it is stopped. Made with a style, its frame takes the style's size at the
// origin. Threads: main thread only.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace orvo {

enum class ActivityIndicatorStyle { whiteLarge, white, gray };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(Rect frame = {}) : View(frame) { setHidden(true); }
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);

    ActivityIndicatorStyle style() const { return style_; }
    // The wheel's colour; none: the style's own.
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> color) { color_ = color; }

    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();

    std::string className() const override { return "ActivityIndicatorView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    ActivityIndicatorStyle style_ = ActivityIndicatorStyle::white;
    std::optional<Color> color_;
    bool animating_ = false;
};

}  // namespace orvo
