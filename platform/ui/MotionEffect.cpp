/*
 * Turns tilt into a displacement by linear interpolation. Effects add to the offset rather than
 * replace it, so those in a group sum up.
 */
#include "platform/ui/MotionEffect.h"

#include <algorithm>

namespace orvo {

void InterpolatingMotionEffect::addOffset(double horizontalTilt, double verticalTilt,
                                          Point& offset) const {
    double tilt =
        std::clamp(axis_ == Axis::horizontalTilt ? horizontalTilt : verticalTilt, -1.0, 1.0);
    // From -10 to 10, a tilt of 0.5 gives -10 + 0.75 * 20 = 5.
    double value = minimum_ + (tilt + 1) / 2 * (maximum_ - minimum_);
    if (keyPath_ == "center.x") {
        offset.x += value;
    } else if (keyPath_ == "center.y") {
        offset.y += value;
    }
}

void MotionEffectGroup::addOffset(double horizontalTilt, double verticalTilt, Point& offset) const {
    for (const auto& effect : effects_) {
        effect->addOffset(horizontalTilt, verticalTilt, offset);
    }
}

}  // namespace orvo
