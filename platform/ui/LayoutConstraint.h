// orvo::LayoutConstraint: one linear relation between two views' layout attributes,
//   first.firstAttribute == multiplier × second.secondAttribute + constant,
// or, without a second view, first.firstAttribute == constant. Views are held weakly. A
// constraint is added to a view (usually the views' common superview) with View::addConstraint
// and takes effect when that view lays out (View::layoutIfNeeded, see LayoutSolver.h).
//
// Attributes of a view are in its superview's coordinates; when the other item of a relation is
// that superview itself, its attributes are read from its bounds (left 0, width its width).
// Only equalities are solved; priorities are kept for readers (1000 is required).
//
// Threads: main thread only.
#pragma once

#include <memory>

namespace orvo {

class View;

enum class LayoutAttribute { none, left, right, top, bottom, width, height, centerX, centerY };

struct LayoutConstraint {
    std::weak_ptr<View> first;
    LayoutAttribute firstAttribute = LayoutAttribute::none;
    std::weak_ptr<View> second;
    LayoutAttribute secondAttribute = LayoutAttribute::none;
    double multiplier = 1;
    double constant = 0;
    float priority = 1000;

    static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& first,
                                                  LayoutAttribute firstAttribute,
                                                  const std::shared_ptr<View>& second,
                                                  LayoutAttribute secondAttribute,
                                                  double multiplier, double constant);
};

}  // namespace orvo
