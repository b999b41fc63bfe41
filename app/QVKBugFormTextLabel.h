// QVKBugFormTextLabel: the label of the text answer editor's footer; it draws its text in its
// bounds moved 15 points to the right and made 15 points narrower. Main queue.
#pragma once

#include "platform/ui/Label.h"

class QVKBugFormTextLabel : public orvo::Label {
public:
    using orvo::Label::Label;

    // Where the text is drawn for the given bounds.
    static orvo::Rect textRectForBounds(orvo::Rect bounds) {
        return orvo::Rect::make(bounds.origin.x + 15, bounds.origin.y, bounds.size.width - 15,
                                bounds.size.height);
    }

    std::string className() const override { return "QVKBugFormTextLabel"; }
};
