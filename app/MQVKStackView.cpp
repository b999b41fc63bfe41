/*
 * Keeps an ordered list of views and turns it into layout constraints. Calls that add views go
 * through manage() and then rebuild the constraints once, while subviews added or removed from
 * outside arrive through the two subview hooks. managing_ separates the two routes: while it is
 * set the hooks return at once, so the stack's own changes aren't recorded twice or in the wrong
 * place. A rebuild drops the old constraints and derives new ones from the list order.
 */
#include "app/MQVKStackView.h"

#include <algorithm>

#include "platform/ui/VisualFormat.h"

using orvo::LayoutAttribute;
using orvo::LayoutConstraint;
using orvo::View;

namespace {

constexpr float kRequired = 1000;
constexpr float kBottomPriority = 250;

}  // namespace

MQVKStackView::MQVKStackView(orvo::Rect frame) : View(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

// The top and bottom pins call this, so the stack must already be owned by a shared_ptr when its
// first view is added.
std::shared_ptr<View> MQVKStackView::self() {
    return shared_from_this();
}

void MQVKStackView::setViewSpacing(double spacing) {
    viewSpacing_ = spacing;
    updateConstraints();
}

void MQVKStackView::manage(const std::shared_ptr<View>& view, std::size_t index) {
    managing_ = true;
    addSubview(view);
    managing_ = false;
    view->setContentCompressionResistancePriority(kRequired, orvo::LayoutAxis::vertical);
    // Erasing first turns a second insert of the same view into a move. The index is clamped after
    // that: with [A, B, C], appendView(A) passes 3, the erase leaves two entries, and min(3, 2)
    // puts A at the end instead of past it.
    std::erase(managedViews_, view);
    managedViews_.insert(
        managedViews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, managedViews_.size())),
        view);
}

void MQVKStackView::appendView(const std::shared_ptr<View>& view) {
    if (!view) {
        return;
    }
    manage(view, managedViews_.size());
    updateConstraints();
}

void MQVKStackView::insertView(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) {
        return;
    }
    manage(view, index);
    updateConstraints();
}

void MQVKStackView::setViews(const std::vector<std::shared_ptr<View>>& views) {
    removeAllViews();
    for (const auto& view : views) {
        if (view) {
            manage(view, managedViews_.size());
        }
    }
    updateConstraints();
}

void MQVKStackView::removeAllViews() {
    managing_ = true;
    const auto managed = managedViews_;
    for (const auto& view : managed) {
        view->removeFromSuperview();
    }
    const auto others = subviews();
    for (const auto& view : others) {
        view->removeFromSuperview();
    }
    managing_ = false;
    removeAllConstraints();
    managedViews_.clear();
}

void MQVKStackView::didAddSubview(View& subview) {
    if (managing_) {
        return;
    }
    auto added = subview.shared_from_this();
    if (std::find(managedViews_.begin(), managedViews_.end(), added) == managedViews_.end()) {
        added->setContentCompressionResistancePriority(kRequired, orvo::LayoutAxis::vertical);
        managedViews_.push_back(added);
        updateConstraints();
    }
}

void MQVKStackView::willRemoveSubview(View& subview) {
    if (managing_ || subview.superview() != this) {
        return;
    }
    // The view still counts as a subview here, so the superview check in
    // constraintsForAllManagedViews() would keep it; it has to leave the list before the rebuild.
    auto it = std::find_if(managedViews_.begin(), managedViews_.end(),
                           [&](const auto& view) { return view.get() == &subview; });
    if (it != managedViews_.end()) {
        managedViews_.erase(it);
        updateConstraints();
    }
}

void MQVKStackView::updateConstraints() {
    removeAllConstraints();
    addConstraints(constraintsForAllManagedViews());
}

std::vector<std::shared_ptr<LayoutConstraint>> MQVKStackView::constraintsForAllManagedViews() {
    std::erase_if(managedViews_, [this](const auto& view) { return view->superview() != this; });
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    if (managedViews_.empty()) {
        return constraints;
    }
    // Three views give two gaps, three sets of side constraints, one top pin and one bottom pin; a
    // single view skips this loop and gets both pins itself.
    for (std::size_t i = 1; i < managedViews_.size(); ++i) {
        constraints.push_back(constraintPinningView(managedViews_[i], managedViews_[i - 1]));
        auto sides = leadingAndTrailingConstraintsForView(managedViews_[i]);
        constraints.insert(constraints.end(), sides.begin(), sides.end());
    }
    auto sides = leadingAndTrailingConstraintsForView(managedViews_.front());
    constraints.insert(constraints.end(), sides.begin(), sides.end());
    constraints.push_back(constraintPinningViewToTop(managedViews_.front()));
    constraints.push_back(constraintPinningViewToBottom(managedViews_.back()));
    return constraints;
}

std::vector<std::shared_ptr<LayoutConstraint>> MQVKStackView::leadingAndTrailingConstraintsForView(
    const std::shared_ptr<View>& view) {
    auto made = orvo::constraintsWithVisualFormat("|[v]|", {}, {{"v", view}});
    return made.ok() ? *made : std::vector<std::shared_ptr<LayoutConstraint>>{};
}

// Reads the spacing at build time, which is why setViewSpacing() rebuilds: with 10, a view whose
// neighbour ends at 40 starts at 50.
std::shared_ptr<LayoutConstraint> MQVKStackView::constraintPinningView(
    const std::shared_ptr<View>& view, const std::shared_ptr<View>& above) {
    return LayoutConstraint::make(view, LayoutAttribute::top, above, LayoutAttribute::bottom, 1,
                                  viewSpacing_);
}

std::shared_ptr<LayoutConstraint> MQVKStackView::constraintPinningViewToTop(
    const std::shared_ptr<View>& view) {
    return LayoutConstraint::make(view, LayoutAttribute::top, self(), LayoutAttribute::top, 1, 0);
}

std::shared_ptr<LayoutConstraint> MQVKStackView::constraintPinningViewToBottom(
    const std::shared_ptr<View>& view) {
    auto pin = LayoutConstraint::make(view, LayoutAttribute::bottom, self(),
                                      LayoutAttribute::bottom, 1, 0);
    // Weaker than a required constraint, so a stack held taller than its views can leave room
    // below the last one.
    pin->priority = kBottomPriority;
    return pin;
}
