/*
 * Runs a second layout only when the first gives a new positive width.
 */
#include "app/QVKBugFormLabel.h"

void QVKBugFormLabel::layoutSubviews() {
    layoutIfNeeded();
    const double width = frame().size.width;
    if (width > 0 && width != preferredMaxLayoutWidth_) {
        preferredMaxLayoutWidth_ = width;
        layoutIfNeeded();
    }
}
