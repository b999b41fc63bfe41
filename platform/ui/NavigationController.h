// orvo::NavigationController: a stack of controllers of which the top one is shown, with a
// navigation bar that can be hidden.
//
// The stack's controllers have this controller as their container (ContainerLinks.h); the top
// one's view fills this controller's view, and the appearance calls this controller hears are
// passed on to it; a size change (ViewController::transitionToSize) reaches every controller of
// the stack. push() and pop() happen at once (headless: no animation is waited for); the
// controllers that leave hear viewWillDisappear()/viewDidDisappear() and the new top
// viewWillAppear()/viewDidAppear() when this controller's view is in a window.
//
// Errors: pushing a controller that is already on a stack, or popping the root, is refused
// (domain kNavigationErrorDomain) and changes nothing. Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/ViewController.h"

namespace orvo {

inline constexpr const char* kNavigationErrorDomain = "OrvoNavigationErrorDomain";

inline constexpr double kNavigationBarHeight = 44;

class NavigationController : public ViewController {
public:
    enum ErrorCode : std::int64_t { kAlreadyOnStack = 1, kNothingToPop = 2 };

    NavigationController() = default;
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    std::shared_ptr<ViewController> topViewController() const;
    std::shared_ptr<ViewController> rootViewController() const;

    [[nodiscard]] Status push(const std::shared_ptr<ViewController>& controller, bool animated);
    [[nodiscard]] Status pop(bool animated);
    // Pops every controller above the root; nothing when the root is on top.
    void popToRoot(bool animated);

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    bool lastNavigationBarChangeAnimated() const { return lastBarChangeAnimated_; }
    // The bar at the top of the stack's view (kNavigationBarHeight high, the view's width).
    const std::shared_ptr<View>& navigationBar();
    // The toolbar at the bottom shows the top controller's toolbarItems(); hidden at first.
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated);
    bool lastToolbarChangeAnimated() const { return lastToolbarChangeAnimated_; }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize(Size size) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void show(const std::shared_ptr<ViewController>& top, bool animated);
    void hide(const std::shared_ptr<ViewController>& leaving, bool animated);
    bool inWindow();

    std::vector<std::shared_ptr<ViewController>> stack_;
    bool navigationBarHidden_ = false;
    bool lastBarChangeAnimated_ = false;
    std::shared_ptr<View> navigationBar_;
    bool toolbarHidden_ = true;
    bool lastToolbarChangeAnimated_ = false;
};

}  // namespace orvo
