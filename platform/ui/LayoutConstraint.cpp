/*
 * Builds a constraint in one call from a default-made one. The views are stored as weak pointers,
 * so a constraint does not keep them alive. The priority is no parameter: it stays 1000 until the
 * caller sets the field on the result.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

namespace orvo {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& first,
                                                         LayoutAttribute firstAttribute,
                                                         const std::shared_ptr<View>& second,
                                                         LayoutAttribute secondAttribute,
                                                         double multiplier, double constant) {
    auto constraint = std::make_shared<LayoutConstraint>();
    constraint->first = first;
    constraint->firstAttribute = firstAttribute;
    constraint->second = second;
    constraint->secondAttribute = secondAttribute;
    constraint->multiplier = multiplier;
    constraint->constant = constant;
    return constraint;
}

}  // namespace orvo
