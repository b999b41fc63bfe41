// Motion effects: how a view moves with the device's tilt. An InterpolatingMotionEffect maps one
// tilt axis (from -1, fully one way, to +1, fully the other) linearly onto a value from its
// minimum to its maximum relative value, added to the view's "center.x" or "center.y"; a
// MotionEffectGroup applies all of its effects together. View::applyTilt() (driven by the tilt()
// driver of TestDrivers.h) uses them to set where the view shows its centre. Immutable after
// creation; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace orvo {

class MotionEffect {
public:
    virtual ~MotionEffect() = default;
    // Adds this effect's displacement for the tilt to `offset`.
    virtual void addOffset(double horizontalTilt, double verticalTilt, Point& offset) const = 0;
};

class InterpolatingMotionEffect : public MotionEffect {
public:
    enum class Axis { horizontalTilt, verticalTilt };

    InterpolatingMotionEffect(std::string keyPath, Axis axis, double minimumRelativeValue,
                              double maximumRelativeValue)
        : keyPath_(std::move(keyPath)),
          axis_(axis),
          minimum_(minimumRelativeValue),
          maximum_(maximumRelativeValue) {}

    const std::string& keyPath() const { return keyPath_; }
    Axis axis() const { return axis_; }
    double minimumRelativeValue() const { return minimum_; }
    double maximumRelativeValue() const { return maximum_; }

    void addOffset(double horizontalTilt, double verticalTilt, Point& offset) const override;

private:
    std::string keyPath_;
    Axis axis_;
    double minimum_;
    double maximum_;
};

class MotionEffectGroup : public MotionEffect {
public:
    explicit MotionEffectGroup(std::vector<std::shared_ptr<MotionEffect>> effects)
        : effects_(std::move(effects)) {}

    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return effects_; }
    void addOffset(double horizontalTilt, double verticalTilt, Point& offset) const override;

private:
    std::vector<std::shared_ptr<MotionEffect>> effects_;
};

}  // namespace orvo
