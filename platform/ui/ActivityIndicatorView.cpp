#include "platform/ui/ActivityIndicatorView.h"

namespace orvo {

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
