// MQVKStackView: a vertical stack of managed subviews, laid out one below the other with
// constraints: the first at the top, each next one `viewSpacing` points below its neighbour,
// every one as wide as the stack, and the last one's bottom at the stack's bottom at priority
// 250. The constraint set is made afresh from `managedViews` whenever the list or the spacing
// changes; a managed view that leaves the stack (removeFromSuperview) leaves the list and its
// neighbours are re-linked. A subview added through View::addSubview is appended like
// appendView() does. Every managed view resists vertical compression at priority 1000.
//
// Threads: main queue only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

class MQVKStackView : public orvo::View {
public:
    explicit MQVKStackView(orvo::Rect frame = {});

    double viewSpacing() const { return viewSpacing_; }
    void setViewSpacing(double spacing);
    const std::vector<std::shared_ptr<orvo::View>>& managedViews() const { return managedViews_; }

    void appendView(const std::shared_ptr<orvo::View>& view);
    void insertView(const std::shared_ptr<orvo::View>& view, std::size_t index);
    void setViews(const std::vector<std::shared_ptr<orvo::View>>& views);
    void removeAllViews();

    // The stack's constraints for its managed views as they stand (dropping the views that have
    // left it first).
    std::vector<std::shared_ptr<orvo::LayoutConstraint>> constraintsForAllManagedViews();

    bool requiresConstraintBasedLayout() const override { return true; }
    std::string className() const override { return "MQVKStackView"; }

protected:
    void didAddSubview(orvo::View& subview) override;
    void willRemoveSubview(orvo::View& subview) override;

private:
    void manage(const std::shared_ptr<orvo::View>& view, std::size_t index);
    // Replaces all of the stack's own constraints by a fresh set.
    void updateConstraints();
    std::vector<std::shared_ptr<orvo::LayoutConstraint>> leadingAndTrailingConstraintsForView(
        const std::shared_ptr<orvo::View>& view);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningView(
        const std::shared_ptr<orvo::View>& view, const std::shared_ptr<orvo::View>& above);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningViewToTop(
        const std::shared_ptr<orvo::View>& view);
    std::shared_ptr<orvo::LayoutConstraint> constraintPinningViewToBottom(
        const std::shared_ptr<orvo::View>& view);
    std::shared_ptr<orvo::View> self();

    double viewSpacing_ = 0;
    std::vector<std::shared_ptr<orvo::View>> managedViews_;
    bool managing_ = false;  // set while the stack itself adds or removes subviews
};
