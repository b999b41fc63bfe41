/*
 * Holds one progress value and draws it as a circle with a filled wedge. Setting the value only
 * requests a redraw; the drawing later reads it together with the current bounds and tint.
 */
#include "app/QVKRadialProgressView.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace {

// The system's tint when no view above sets one.
constexpr orvo::Color kDefaultTint{0, 0.48, 1, 1};

}  // namespace

void QVKRadialProgressView::setProgress(float progress) {
    if (progress > 1) {
        progress = 1;
    } else if (!(progress > 0)) {
        progress = 0;
    }
    progress_ = progress;
    setNeedsDisplay();
}

orvo::Rect QVKRadialProgressView::circleRectForFrame(orvo::Rect frame) {
    // Taking off 2 leaves a point on each side for the outline: a 20 × 30 frame gives a side of 18
    // at (1, 6).
    const double side = std::min(frame.size.width, frame.size.height) - 2;
    return orvo::Rect::make((frame.size.width - side) / 2, (frame.size.height - side) / 2, side,
                            side);
}

void QVKRadialProgressView::draw(orvo::DrawContext& context, orvo::Rect) {
    const orvo::Rect circle = circleRectForFrame(bounds());
    if (!(circle.size.width > 0)) {
        return;
    }
    // Turns the y axis upwards, so that π/2 is the top and falling angles run clockwise. The
    // circle is centred, so the flip leaves it in place.
    context.translate(0, bounds().size.height);
    context.scale(1, -1);
    const orvo::Color tint = effectiveTintColor().value_or(kDefaultTint);
    context.setStrokeColor(tint);
    context.setFillColor(tint);
    context.setLineWidth(1);
    context.strokeEllipse(circle);
    if (progress_ <= 0) {
        return;
    }
    const orvo::Point centre = circle.center();
    constexpr double kTop = std::numbers::pi / 2;
    context.moveTo(centre);
    // At 0.25 the arc runs from π/2 to 0, from 12 to 3 o'clock.
    context.addArc(centre, circle.size.width / 2, kTop, kTop - 2 * std::numbers::pi * progress_,
                   true);
    context.addLineTo(centre);
    context.closePath();
    context.fillPath();
}

void QVKRadialProgressView::describeFacts(std::vector<std::string>& facts) const {
    DrawnView::describeFacts(facts);
    char text[32];
    std::snprintf(text, sizeof text, "progress=%.2f", progress_);
    facts.push_back(text);
}
