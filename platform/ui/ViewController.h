// orvo::ViewController: owns a view built on first use, hears its appearance, and presents other
// controllers modally over itself.
//
// view() calls loadView() once (default: a plain view over the main screen's application frame),
// then viewDidLoad(). Presentation: present() shows `controller` over this one, in this
// controller's window; its view is added to the window at once and gets viewWillAppear(); the
// matching viewDidAppear() and the completion arrive on a later turn of the main run loop (after
// kTransitionDuration on orvo::Clock when animated, on the next turn otherwise). dismiss()
// mirrors it: viewWillDisappear() at once; on a later turn the view leaves the window, then
// viewDidDisappear() and the completion. While a transition runs, both controllers are kept alive.
//
// Size changes: when the screen's size changes (Screen::setSize, also when a rotation turns the
// interface), the key window's root controller hears transitionToSize() once the window has the
// new size: the controller's viewWillTransitionToSize(), then the same for the controller it
// presents, and containers pass it on to their children (headless: no animation to wait for).
//
// Errors (present and dismiss refuse, changing nothing, and call no completion): presenting while
// this controller already presents one or a transition of it is under way, presenting a
// controller that is already presented, presenting from a controller whose view is not in a
// window; dismissing when nothing is presented or while a transition is under way.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Result.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace orvo {

inline constexpr const char* kViewControllerErrorDomain = "OrvoViewControllerErrorDomain";

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum ErrorCode : std::int64_t {
        kAlreadyPresenting = 1,
        kAlreadyPresented = 2,
        kNotInWindow = 3,
        kNothingPresented = 4,
        kInTransition = 5,
    };
    static constexpr Clock::Duration kTransitionDuration = std::chrono::milliseconds(300);

    ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    virtual ~ViewController() = default;

    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Drops the view (it leaves its superview); the next view() builds it again.
    void dropView();

    [[nodiscard]] Status present(const std::shared_ptr<ViewController>& controller, bool animated,
                                 std::function<void()> completion = nullptr);
    [[nodiscard]] Status dismiss(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isInTransition() const { return inTransition_; }

    // What the navigation bar shows while this controller is on top of a stack, and the items
    // the stack's toolbar shows for it.
    NavigationItem& navigationItem() { return navigationItem_; }
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const {
        return toolbarItems_;
    }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
        toolbarItems_ = std::move(items);
    }

    // The interface orientations the controller allows, as a bit set of 1 << Orientation codes;
    // the default allows every one.
    virtual unsigned supportedInterfaceOrientations() const { return 0x1E; }

    // The screen's size is changing to `size`. A container's override passes it on to its
    // children; an override in a subclass of a container calls the base.
    virtual void viewWillTransitionToSize(Size /*size*/) {}
    // viewWillTransitionToSize() here, then transitionToSize() for the presented controller.
    void transitionToSize(Size size);

    // Appearance calls, made by the presenting controller or the window.
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

protected:
    // Sets the view; called once per view() that finds none. The default makes a plain view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

private:
    void finishPresentation(bool animated, std::function<void()> completion);
    void finishDismissal(bool animated, std::function<void()> completion);
    static void afterTransition(bool animated, std::function<void()> step);

    std::shared_ptr<View> view_;
    NavigationItem navigationItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool inTransition_ = false;
};

}  // namespace orvo
