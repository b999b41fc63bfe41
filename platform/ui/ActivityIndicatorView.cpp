/*
 * Ties visibility to the animation state, so the view is hidden from construction until
 * startAnimating() and again after stopAnimating().
 */
#include "platform/ui/ActivityIndicatorView.h"

namespace orvo {

// The large style gets a 37-point square and both other styles a 20-point one.
ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(style == ActivityIndicatorStyle::whiteLarge ? Rect::make(0, 0, 37, 37)
                                                       : Rect::make(0, 0, 20, 20)),
      style_(style) {
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    setHidden(true);
}

void ActivityIndicatorView::describeFacts(std::vector<std::string>& facts) const {
    View::describeFacts(facts);
    facts.push_back(animating_ ? "animating" : "stopped");
}

}  // namespace orvo
