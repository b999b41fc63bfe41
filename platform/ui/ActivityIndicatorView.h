// orvo::ActivityIndicatorView: the spinning wheel that says work is under way; hidden while it
// is stopped. Threads: main thread only.
#pragma once

#include "platform/ui/View.h"

namespace orvo {

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(Rect frame = {}) : View(frame) { setHidden(true); }

    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();

    std::string className() const override { return "ActivityIndicatorView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    bool animating_ = false;
};

}  // namespace orvo
