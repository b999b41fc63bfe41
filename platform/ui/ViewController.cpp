/*
 * Builds a controller's view on demand and runs modal presentation in two halves. present() and
 * dismiss() check, link or mark both controllers and start the change at once; the finish
 * functions run later from the main queue and end it. The presenter holds the presented controller
 * strongly and is held weakly in return, so the pair forms no ownership cycle. inTransition_ is
 * set on both between the halves and blocks further calls.
 */
#include "platform/ui/ViewController.h"

#include "platform/dispatch/Queue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace orvo {

namespace {

Status refusal(ViewController::ErrorCode code, const char* reason) {
    return Error{kViewControllerErrorDomain, code, {{kLocalizedDescriptionKey, reason}}};
}

}  // namespace

const std::shared_ptr<View>& ViewController::view() {
    if (!view_) {
        loadView();
        // An override of loadView() may leave the view unset; the plain view then stands in, so
        // viewDidLoad() and callers get one in either case.
        if (!view_) {
            view_ = std::make_shared<View>(Screen::main().applicationFrame());
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::dropView() {
    if (view_) {
        view_->removeFromSuperview();
        view_.reset();
    }
}

void ViewController::loadView() {
    view_ = std::make_shared<View>(Screen::main().applicationFrame());
}

Status ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion) {
    if (presented_ || inTransition_) {
        // inTransition_ is also set on a controller that is itself being presented or dismissed,
        // so it cannot present another until that ends.
        return refusal(presented_ ? kAlreadyPresenting : kInTransition,
                       "the controller already presents another one");
    }
    if (!controller || controller.get() == this || controller->presentingViewController()) {
        return refusal(kAlreadyPresented, "the controller is already presented");
    }
    // Asks isViewLoaded() first, so that a refused call does not build the view as a side effect.
    Window* window = isViewLoaded() ? view_->window() : nullptr;
    if (!window) {
        return refusal(kNotInWindow, "the presenting controller's view is not in a window");
    }
    // The links are set before controller->view(), which may build the view, so its loading hooks
    // can already see who presents it.
    presented_ = controller;
    controller->presenting_ = weak_from_this();
    inTransition_ = controller->inTransition_ = true;
    const auto& shown = controller->view();
    shown->setFrame(window->bounds());
    window->addSubview(shown);
    controller->viewWillAppear(animated);
    // The queued step holds this controller, and through presented_ the other one, until the
    // transition ends.
    auto self = shared_from_this();
    afterTransition(animated, [self, animated, completion = std::move(completion)]() mutable {
        self->finishPresentation(animated, std::move(completion));
    });
    return {};
}

Status ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (!presented_) {
        return refusal(kNothingPresented, "the controller presents nothing");
    }
    if (inTransition_) {
        return refusal(kInTransition, "a presentation or dismissal is under way");
    }
    inTransition_ = presented_->inTransition_ = true;
    presented_->viewWillDisappear(animated);
    auto self = shared_from_this();
    afterTransition(animated, [self, animated, completion = std::move(completion)]() mutable {
        self->finishDismissal(animated, std::move(completion));
    });
    return {};
}

void ViewController::finishPresentation(bool animated, std::function<void()> completion) {
    auto shown = presented_;
    // Cleared before the hook and the completion, so either may start a dismissal right away.
    inTransition_ = shown->inTransition_ = false;
    shown->viewDidAppear(animated);
    if (completion) {
        completion();
    }
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion) {
    // The move empties presented_ before any callback runs, so the completion may present again,
    // while the local keeps the old controller alive to the end.
    auto gone = std::move(presented_);
    gone->presenting_.reset();
    inTransition_ = gone->inTransition_ = false;
    // The view may have been dropped during the transition; calling view() here would build a new
    // one only to remove it.
    if (gone->isViewLoaded()) {
        gone->view_->removeFromSuperview();
    }
    gone->viewDidDisappear(animated);
    if (completion) {
        completion();
    }
}

void ViewController::transitionToSize(Size size) {
    auto self = shared_from_this();  // an override may let go of this controller
    viewWillTransitionToSize(size);
    // Read after the override has run, so the size goes to whatever is presented by then.
    if (auto shown = presented_) {
        shown->transitionToSize(size);
    }
}

void ViewController::afterTransition(bool animated, std::function<void()> step) {
    if (animated) {
        Queue::main()->asyncAfter(kTransitionDuration, std::move(step));
    } else {
        // Queued even without animation, so the completion does not run inside present() or
        // dismiss().
        Queue::main()->async(std::move(step));
    }
}

}  // namespace orvo
