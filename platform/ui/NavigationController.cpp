/*
 * Keeps a stack of controllers with only the top one's view in place. Each change of the stack
 * follows the same path: hide() the old top, change stack_ and the parent links together, then
 * show() the new top. The parent link marks a controller as taken, which push() checks, so every
 * way out of the stack must clear it. Appearance calls from outside go on to the top controller.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/ContainerLinks.h"

namespace orvo {

// The controllers may outlive this one, and a link left behind would make a later push() elsewhere
// refuse them.
NavigationController::~NavigationController() {
    for (const auto& controller : stack_) {
        ContainerLinks::clearParent(*controller);
    }
}

bool NavigationController::inWindow() {
    // Testing isViewLoaded() first means that the question alone never asks for a view not yet
    // loaded.
    return isViewLoaded() && view()->window() != nullptr;
}

void NavigationController::show(const std::shared_ptr<ViewController>& top, bool animated) {
    const auto& shown = top->view();
    shown->setFrame(view()->bounds());
    view()->addSubview(shown);
    // Out of a window nothing is announced here; the top hears of it when this controller's own
    // appearance calls are forwarded.
    if (inWindow()) {
        top->viewWillAppear(animated);
        top->viewDidAppear(animated);
    }
}

void NavigationController::hide(const std::shared_ptr<ViewController>& leaving, bool animated) {
    // Read once, before the view is removed, so that the will- and did- calls always come as a
    // pair.
    const bool appeared = inWindow();
    if (appeared) {
        leaving->viewWillDisappear(animated);
    }
    if (leaving->isViewLoaded()) {
        leaving->view()->removeFromSuperview();
    }
    if (appeared) {
        leaving->viewDidDisappear(animated);
    }
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
    if (auto top = topViewController()) {
        hide(top, false);
    }
    // Old links are cleared before new ones are set, so a controller in both lists ends up linked.
    for (const auto& controller : stack_) {
        ContainerLinks::clearParent(*controller);
    }
    stack_ = std::move(controllers);
    for (const auto& controller : stack_) {
        // shared_from_this() needs this controller to be owned by a shared_ptr already, so the
        // stack cannot be filled from a constructor.
        ContainerLinks::setParent(*controller, shared_from_this());
    }
    if (auto top = topViewController()) {
        show(top, false);
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::rootViewController() const {
    return stack_.empty() ? nullptr : stack_.front();
}

Status NavigationController::push(const std::shared_ptr<ViewController>& controller,
                                  bool animated) {
    // Null is refused with the same error. All checks come before hide(), so a refused push leaves
    // the stack and the shown view untouched.
    if (!controller || ContainerLinks::parentOf(*controller) ||
        std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        return Error{kNavigationErrorDomain,
                     kAlreadyOnStack,
                     {{kLocalizedDescriptionKey, "the controller is already on a stack"}}};
    }
    if (auto top = topViewController()) {
        hide(top, animated);
    }
    stack_.push_back(controller);
    ContainerLinks::setParent(*controller, shared_from_this());
    show(controller, animated);
    return {};
}

Status NavigationController::pop(bool animated) {
    if (stack_.size() < 2) {
        return Error{kNavigationErrorDomain,
                     kNothingToPop,
                     {{kLocalizedDescriptionKey, "the root cannot be popped"}}};
    }
    // This copy keeps the controller alive past pop_back(), for the clearing of its link.
    auto leaving = stack_.back();
    hide(leaving, animated);
    stack_.pop_back();
    ContainerLinks::clearParent(*leaving);
    show(stack_.back(), animated);
    return {};
}

void NavigationController::popToRoot(bool animated) {
    if (stack_.size() < 2) {
        return;
    }
    // Only the top hears that it disappears; the controllers between it and the root were not
    // being shown.
    hide(stack_.back(), animated);
    for (auto above = stack_.begin() + 1; above != stack_.end(); ++above) {
        ContainerLinks::clearParent(**above);
    }
    // Shrinks the stack only after the links are cleared, as the loop still needs the entries.
    stack_.resize(1);
    show(stack_.front(), animated);
}

// Only records the state and whether the change was animated; no view is touched.
void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    navigationBarHidden_ = hidden;
    lastBarChangeAnimated_ = animated;
}

void NavigationController::viewWillAppear(bool animated) {
    if (auto top = topViewController()) {
        top->viewWillAppear(animated);
    }
}

void NavigationController::viewDidAppear(bool animated) {
    if (auto top = topViewController()) {
        top->viewDidAppear(animated);
    }
}

void NavigationController::viewWillDisappear(bool animated) {
    if (auto top = topViewController()) {
        top->viewWillDisappear(animated);
    }
}

void NavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController()) {
        top->viewDidDisappear(animated);
    }
}

const std::shared_ptr<View>& NavigationController::navigationBar() {
    // Made on first use, with the width the view has then; the flexible-width mask is there to let
    // it follow later changes.
    if (!navigationBar_) {
        navigationBar_ = std::make_shared<View>(
            Rect::make(0, 0, view()->bounds().size.width, kNavigationBarHeight));
        navigationBar_->setAutoresizingMask(kFlexibleWidth);
    }
    return navigationBar_;
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    toolbarHidden_ = hidden;
    lastToolbarChangeAnimated_ = animated;
}

void NavigationController::viewWillTransitionToSize(Size size) {
    // A copy, so that a child that pushes or pops during its call does not upset the loop.
    const auto children = stack_;
    for (const auto& child : children) {
        child->transitionToSize(size);
    }
}

}  // namespace orvo
