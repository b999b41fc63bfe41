/*
 * Adds the blur style to a view's facts; the names must stay in BlurStyle's order, which indexes
 * them.
 */
#include "platform/ui/VisualEffectView.h"

namespace orvo {

void VisualEffectView::describeFacts(std::vector<std::string>& facts) const {
    View::describeFacts(facts);
    static const char* const names[] = {"extra light", "light", "dark"};
    facts.push_back(std::string("blur ") + names[static_cast<int>(style_)]);
}

}  // namespace orvo
