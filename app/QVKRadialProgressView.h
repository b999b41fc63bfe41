// QVKRadialProgressView: an outbox row's upload progress as a small pie: the outline of a circle
// and a wedge that starts at 12 o'clock and grows clockwise with the progress, both in the
// view's tint colour. The progress is kept within 0 and 1: above 1 is 1, anything not above 0
// (a negative value, not-a-number) is 0, which draws no wedge. A view too small for a circle
// draws nothing. Every change asks for a new drawing.
//
// Threads: main queue only.
#pragma once

#include "platform/ui/DrawnView.h"

class QVKRadialProgressView : public orvo::DrawnView {
public:
    explicit QVKRadialProgressView(orvo::Rect frame = {}) : DrawnView(frame) {}

    float progress() const { return progress_; }
    void setProgress(float progress);
    // The square, 1 point inside the frame's shorter side, centred in a rectangle of its size
    // (its origin is not added).
    static orvo::Rect circleRectForFrame(orvo::Rect frame);

    std::string className() const override { return "QVKRadialProgressView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

protected:
    void draw(orvo::DrawContext& context, orvo::Rect rect) override;

private:
    float progress_ = 0;
};
