// orvo::DrawnView: a view that draws its own content (a chart, a mark) into a DrawContext rather
// than being made of other views. setNeedsDisplay() asks for a new drawing; display() draws into
// a fresh context, clears the request and answers the recording, which the device screen replays
// and a test reads. draw() of the base draws nothing.
//
// Threads: main thread only.
#pragma once

#include "platform/ui/DrawContext.h"
#include "platform/ui/View.h"

namespace orvo {

class DrawnView : public View {
public:
    explicit DrawnView(Rect frame = {}) : View(frame) {}

    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay() { needsDisplay_ = true; }
    DrawContext display() {
        DrawContext context;
        draw(context, bounds());
        needsDisplay_ = false;
        return context;
    }

    std::string className() const override { return "DrawnView"; }

protected:
    virtual void draw(DrawContext& /*context*/, Rect /*rect*/) {}

private:
    bool needsDisplay_ = true;
};

}  // namespace orvo
