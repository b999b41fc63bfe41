/*
 * Runs the app's life as a state machine over state_. A state change first checks the current
 * state, then stores the new one before it calls the delegate and posts the notification, so
 * delegate code already reads the new state from applicationState(). terminate() works the other
 * way round and stores its state last. run() chains launch, activation and the main run loop.
 */
#include "platform/ui/ApplicationLoop.h"

#include <atomic>

#include "platform/dispatch/RunLoop.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/ViewController.h"

namespace orvo {

ApplicationLoop& ApplicationLoop::shared() {
    static ApplicationLoop* loop = new ApplicationLoop();  // lives for the process
    return *loop;
}

Status ApplicationLoop::refuse(const char* what) const {
    return Error{kApplicationLoopErrorDomain,
                 kEventOutOfOrder,
                 {{kLocalizedDescriptionKey, std::string(what) + " is out of order"}}};
}

void ApplicationLoop::post(const char* name) const {
    NotificationCenter::defaultCenter()->post(name);
}

Status ApplicationLoop::launch(bool inBackground) {
    // The delegate is required here because later events call it without a null check; it must
    // stay set while the app runs.
    if (state_ != ApplicationState::notRunning || !delegate_) {
        return refuse("a launch");
    }
    state_ = inBackground ? ApplicationState::background : ApplicationState::inactive;
    if (!delegate_->didFinishLaunching()) {
        // A refused launch counts as the end: another launch() is out of order until
        // resetForTesting(), and terminate() returns at once without calling the delegate.
        state_ = ApplicationState::terminated;
        return Error{kApplicationLoopErrorDomain,
                     kEventOutOfOrder,
                     {{kLocalizedDescriptionKey, "the app refused its launch"}}};
    }
    // The window is read only now, so one that the delegate set during didFinishLaunching() is
    // picked up. Without a window or a root controller the step is skipped.
    if (auto root = window_ ? window_->rootViewController() : nullptr) {
        root->viewWillAppear(false);
        root->viewDidAppear(false);
    }
    post(kApplicationDidFinishLaunchingNotification);
    return {};
}

Status ApplicationLoop::becomeActive() {
    if (state_ != ApplicationState::inactive) {
        return refuse("becoming active");
    }
    state_ = ApplicationState::active;
    delegate_->didBecomeActive();
    post(kApplicationDidBecomeActiveNotification);
    return {};
}

Status ApplicationLoop::resignActive() {
    if (state_ != ApplicationState::active) {
        return refuse("resigning active");
    }
    state_ = ApplicationState::inactive;
    delegate_->willResignActive();
    post(kApplicationWillResignActiveNotification);
    return {};
}

Status ApplicationLoop::enterBackground() {
    // An active app takes two steps, active to inactive to background, so the delegate hears
    // willResignActive() before didEnterBackground().
    if (state_ == ApplicationState::active) {
        if (auto resigned = resignActive(); !resigned) {
            return resigned;
        }
    }
    if (state_ != ApplicationState::inactive) {
        return refuse("entering the background");
    }
    state_ = ApplicationState::background;
    delegate_->didEnterBackground();
    post(kApplicationDidEnterBackgroundNotification);
    return {};
}

Status ApplicationLoop::enterForeground() {
    if (state_ != ApplicationState::background) {
        return refuse("entering the foreground");
    }
    // Returning stops at inactive; becomeActive() must follow before the app is active again.
    state_ = ApplicationState::inactive;
    delegate_->willEnterForeground();
    post(kApplicationWillEnterForegroundNotification);
    return {};
}

Result<bool> ApplicationLoop::openURL(const Url& url, const std::string& sourceApplication,
                                      const Value& annotation) {
    if (state_ == ApplicationState::notRunning || state_ == ApplicationState::terminated) {
        return refuse("opening an address").error();
    }
    // The result has two layers: an error means the state did not allow the call, while a value of
    // false means the delegate declined the address.
    return delegate_->openURL(url, sourceApplication, annotation);
}

Status ApplicationLoop::deliverBackgroundSessionEvents(const std::string& identifier,
                                                       std::function<void()> completionHandler) {
    if (state_ == ApplicationState::notRunning || state_ == ApplicationState::terminated) {
        return refuse("a background session's events");
    }
    // The flag is shared because std::function copies its closure: with a flag inside the closure,
    // each copy could run the handler once.
    auto called = std::make_shared<std::atomic<bool>>(false);
    delegate_->handleEventsForBackgroundURLSession(
        identifier, [called, handler = std::move(completionHandler)] {
            // exchange() returns the old value, so the first call gets false and runs the handler,
            // and a second gets true and does nothing. An empty handler is skipped, as calling it
            // would throw.
            if (!called->exchange(true) && handler) {
                handler();
            }
        });
    return {};
}

void ApplicationLoop::terminate() {
    if (state_ == ApplicationState::terminated) {
        return;
    }
    // Before a launch there is nobody to tell, so only the state changes and the run loop is
    // stopped.
    if (delegate_ && state_ != ApplicationState::notRunning) {
        delegate_->willTerminate();
        post(kApplicationWillTerminateNotification);
    }
    state_ = ApplicationState::terminated;
    RunLoop::main().stop();
}

int ApplicationLoop::run(bool inBackground) {
    if (!launch(inBackground)) {
        return 1;
    }
    // A background start skips activation and enters the run loop still in the background state.
    if (!inBackground && !becomeActive()) {
        return 1;
    }
    RunLoop::main().run();
    return 0;
}

void ApplicationLoop::resetForTesting() {
    delegate_.reset();
    window_.reset();
    state_ = ApplicationState::notRunning;
    networkActivityVisible_ = false;
}

}  // namespace orvo
