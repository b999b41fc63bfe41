/*
 * Lays out child controllers side by side and switches between one and two columns by width.
 * fitToWidth() runs on appearance and on size changes and calls collapse() or expand(); both ask
 * the delegate first, fall back to moving controllers between navigation stacks, and install the
 * result through setViewControllers(). That method keeps parent links, views and layout in step
 * with children_.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace orvo {

SplitViewController::~SplitViewController() {
    // Children are shared and may outlive this controller, so their parent links are cleared here.
    for (const auto& child : children_) {
        ContainerLinks::clearParent(*child);
    }
}

// Old children are detached before new ones are linked, so a controller present in both lists ends
// with its parent set. shared_from_this() requires that a shared_ptr already owns the split view.
void SplitViewController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
    for (const auto& child : children_) {
        ContainerLinks::clearParent(*child);
        if (child->isViewLoaded()) {
            child->view()->removeFromSuperview();
        }
    }
    children_ = std::move(controllers);
    for (const auto& child : children_) {
        ContainerLinks::setParent(*child, shared_from_this());
    }
    layOutChildren();
}

const std::shared_ptr<BarButtonItem>& SplitViewController::displayModeButtonItem() {
    if (!displayModeItem_) {
        displayModeItem_ = std::make_shared<BarButtonItem>();
        // The split view owns the item and the item owns the closure, so a strong capture would
        // keep both alive.
        std::weak_ptr<ViewController> weak = shared_from_this();
        displayModeItem_->setTargetAction(this, "toggleDisplayMode", [weak](BarButtonItem&) {
            if (auto split = std::static_pointer_cast<SplitViewController>(weak.lock())) {
                split->setPreferredDisplayMode(split->preferredDisplayMode() ==
                                                       DisplayMode::primaryHidden
                                                   ? DisplayMode::allVisible
                                                   : DisplayMode::primaryHidden);
            }
        });
    }
    return displayModeItem_;
}

void SplitViewController::layOutChildren() {
    const Rect bounds = view()->bounds();
    // A lone child fills the width. With two children and a width of 1024, the first gets 320 and
    // the second 704.
    const double primaryWidth = children_.size() > 1 ? 320 : bounds.size.width;
    double x = 0;
    for (const auto& child : children_) {
        const double width = x == 0 ? primaryWidth : bounds.size.width - primaryWidth;
        child->view()->setFrame(Rect{{x, 0}, {width, bounds.size.height}});
        view()->addSubview(child->view());
        x += width;
    }
}

Status SplitViewController::collapse() {
    // Fewer than two children also counts as collapsed, as there is nothing to merge.
    if (collapsed_ || children_.size() < 2) {
        return Error{kSplitViewErrorDomain,
                     kAlreadyCollapsed,
                     {{kLocalizedDescriptionKey, "the split view is already collapsed"}}};
    }
    // Held in local pointers because setViewControllers() below replaces children_, which may be
    // the secondary's last owner.
    auto primary = children_[0];
    auto secondary = children_[1];
    const auto answerer = delegate();
    // True means the delegate has dealt with the secondary itself, and the default merging is left
    // out.
    const bool handled =
        answerer && answerer->collapseSecondaryOntoPrimary(*this, secondary, primary);
    auto primaryStack = std::dynamic_pointer_cast<NavigationController>(primary);
    auto secondaryStack = std::dynamic_pointer_cast<NavigationController>(secondary);
    setViewControllers({primary});
    if (!handled && primaryStack && secondaryStack) {
        auto moved = secondaryStack->viewControllers();
        // The secondary stack is emptied first so that no controller sits in two stacks. Stacks
        // [A, B] and [C, D] become [A, B, C, D].
        secondaryStack->setViewControllers({});
        for (const auto& controller : moved) {
            (void)primaryStack->push(controller, false);
        }
    }
    collapsed_ = true;
    return {};
}

Status SplitViewController::expand() {
    if (!collapsed_) {
        return Error{kSplitViewErrorDomain,
                     kAlreadyExpanded,
                     {{kLocalizedDescriptionKey, "the split view is already expanded"}}};
    }
    const auto answerer = delegate();
    auto primary = answerer ? answerer->primaryForExpanding(*this) : nullptr;
    if (!primary) {
        primary = children_.front();
    }
    auto secondary = answerer ? answerer->separateSecondaryFromPrimary(*this, primary) : nullptr;
    auto primaryStack = std::dynamic_pointer_cast<NavigationController>(primary);
    // Without a secondary from the delegate, only the top controller is split off: [A, B, C]
    // becomes [A, B] and a new stack [C]. expand() is therefore no exact inverse of collapse(). A
    // stack of one stays whole, leaving a single column.
    if (!secondary && primaryStack && primaryStack->viewControllers().size() > 1) {
        auto moved = primaryStack->topViewController();
        (void)primaryStack->pop(false);
        auto stack = std::make_shared<NavigationController>();
        stack->setViewControllers({moved});
        secondary = stack;
    }
    std::vector<std::shared_ptr<ViewController>> children{primary};
    if (secondary) {
        children.push_back(secondary);
    }
    setViewControllers(std::move(children));
    collapsed_ = false;
    return {};
}

void SplitViewController::fitToWidth(double width) {
    // A width of exactly kRegularWidth counts as regular. When the state already matches the
    // width, nothing changes.
    const bool compact = width < kRegularWidth;
    if (compact && !collapsed_ && children_.size() > 1) {
        (void)collapse();  // cannot fail: expanded with two children
    } else if (!compact && collapsed_) {
        (void)expand();  // cannot fail: collapsed
    }
}

void SplitViewController::viewWillAppear(bool animated) {
    // Done before the loop, so the children told are those that remain after collapsing or
    // expanding.
    fitToWidth(Screen::main().bounds().size.width);
    for (const auto& child : children_) {
        child->viewWillAppear(animated);
    }
}

void SplitViewController::viewDidAppear(bool animated) {
    for (const auto& child : children_) {
        child->viewDidAppear(animated);
    }
}

void SplitViewController::viewWillTransitionToSize(Size size) {
    fitToWidth(size.width);
    // Copied after fitting, since a child reacting to the new size could replace children_ during
    // the loop.
    const auto children = children_;
    for (const auto& child : children) {
        child->transitionToSize(size);
    }
}

}  // namespace orvo
