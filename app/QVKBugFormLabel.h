// QVKBugFormLabel: the multi-line label of the bug-form editor's cells, whose preferred wrapping
// width follows its own width once it has been laid out. Threads: main thread only.
#pragma once

#include "platform/ui/Label.h"

class QVKBugFormLabel : public orvo::Label {
public:
    using orvo::Label::Label;

    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; }

    // Lays the label out; when that gives it a width other than its wrapping width, the wrapping
    // width takes it and the label is laid out once more.
    void layoutSubviews();

    std::string className() const override { return "QVKBugFormLabel"; }

private:
    double preferredMaxLayoutWidth_ = 0;
};
