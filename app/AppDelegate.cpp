/*
 * Connects application lifecycle events to the window, the login manager and the split view.
 * Launching builds the window and the blur view, then starts a login whose outcome is shown by the
 * root controller; the later foreground and background callbacks use those same two views, so
 * launch must have succeeded first. Observers and login callbacks hold their targets weakly and do
 * nothing once these are gone. The split view methods decide what happens to the two columns when
 * it collapses or expands.
 */
#include "app/AppDelegate.h"

#include <algorithm>

#include "app/QVKAppScreens.h"
#include "app/QVKEmptyViewController.h"
#include "app/QVKInboxItemsViewController.h"
#include "app/QVKProjectListViewController.h"
#include "app/QVKRootSplitViewController.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ApplicationLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sync/QVKData.h"
#include "sync/QVKHTTPClient.h"
#include "sync/QVKNetworkActivityIndicator.h"

// Null when the application's delegate is absent or of another type, so callers must check.
std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(orvo::ApplicationLoop::shared().delegate());
}

std::shared_ptr<QVKRootSplitViewController> AppDelegate::rootSplitViewController() {
    const auto& window = orvo::ApplicationLoop::shared().window();
    return window
               ? std::dynamic_pointer_cast<QVKRootSplitViewController>(window->rootViewController())
               : nullptr;
}

// Shows at most one outcome, the first that matches. Flags with both a connection failure and an
// outdated version show only the connection error, and startup options count only when none of the
// three named flags is set. A flag not tested here, with no options, leaves the screen as it is,
// because blocking UI is cleared only when there are no flags.
void AppDelegate::applyStartupOutcome(QVKRootSplitViewController& root, QVKLoginFlags flags,
                                      QVKStartupOptions options) {
    if (has(flags, QVKLoginFlags::connectionFailure)) {
        root.presentConnectionErrorUI();
    } else if (has(flags, QVKLoginFlags::outdatedVersion)) {
        root.presentVersionOutdatedUI();
    } else if (has(flags, QVKLoginFlags::notAParticipant)) {
        root.displayNonParticipant();
    } else if (options != QVKStartupOptions::none) {
        root.presentStartupUI(options);
    } else if (flags == QVKLoginFlags::none) {
        root.clearBlockingUI();
    }
}

// Reuses the application's window if there is one. On failure window_ stays null and the launch is
// abandoned.
bool AppDelegate::makeWindow() {
    window_ = orvo::ApplicationLoop::shared().window();
    if (window_) {
        return true;
    }
    auto layout = QVKAppScreens::mainLayout();
    // A layout error is carried over into a result of the controller's type, so the single check
    // below covers both a failed layout and a failed instantiation.
    auto root = layout ? (*layout)->instantiateInitial()
                       : orvo::Result<std::shared_ptr<orvo::ViewController>>(layout.error());
    if (!root) {
        QVK_LOG_ERROR("the main layout cannot be used: %@", root.error());
        return false;
    }
    window_ = orvo::Window::make();
    window_->setRootViewController(*root);
    window_->makeKeyAndVisible();
    // Registered only once the root controller is in place; rootSplitViewController looks the
    // window up through this registration.
    orvo::ApplicationLoop::shared().setWindow(window_);
    return true;
}

bool AppDelegate::didFinishLaunching() {
    auto data = QVKData::sharedInstance();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The observer outlives this call, so it captures a weak pointer. Logging out drops the
    // pending action, which then can't run under the next login.
    logOutObserver_ = data->notificationCenter()->addObserver(
        "QVKUserDidLogOut", nullptr, orvo::Queue::main(), [weak](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                self->pendingAction_.reset();
            }
        });
    canRefresh_ = true;
    QVKNetworkActivityIndicator::setDelegate(shared_from_this());
    // Returning here leaves the blur view unmade and no login started.
    if (!makeWindow()) {
        return false;
    }
    auto root =
        std::dynamic_pointer_cast<QVKRootSplitViewController>(window_->rootViewController());
    if (root) {
        root->setPreferredDisplayMode(orvo::SplitViewController::DisplayMode::allVisible);
        root->setDelegate(weak_from_this());
    }
    // A square with the longer side covers the window in either orientation: bounds of 1024 by 768
    // give 1024 by 1024, which still fits after a rotation.
    const orvo::Rect bounds = window_->rootViewController()->view()->bounds();
    const double side = std::max(bounds.size.width, bounds.size.height);
    blurView_ = std::make_shared<orvo::VisualEffectView>(orvo::VisualEffectView::BlurStyle::light,
                                                         orvo::Rect{{0, 0}, {side, side}});
    // A launch in the background logs in without touching the screen. If that doesn't end in a
    // login, didBecomeActive starts the interactive one later.
    if (orvo::ApplicationLoop::shared().applicationState() == orvo::ApplicationState::background) {
        data->loginManager()->backgroundStartupWithCompletion([](bool) {});
    } else {
        _performInteractiveLoginWithManager(data->loginManager());
    }
    window_->setTintColor(MQVKConstants::tintColor());
    return true;
}

// Needs window_ to be set. If the root is not the split view controller, the weak pointer is empty
// and the login still runs, but its outcome is not shown.
void AppDelegate::_performInteractiveLoginWithManager(
    const std::shared_ptr<QVKLoginManager>& manager) {
    std::weak_ptr<QVKRootSplitViewController> root =
        std::dynamic_pointer_cast<QVKRootSplitViewController>(window_->rootViewController());
    manager->interactiveStartupWithCompletion(
        [root](QVKLoginFlags flags, QVKStartupOptions options) {
            // The outcome changes UI, so it is moved to the main queue whatever thread the manager
            // reports on. The root is locked inside the block, since it may go away while the
            // block waits.
            orvo::Queue::main()->async([root, flags, options] {
                if (auto held = root.lock()) {
                    applyStartupOutcome(*held, flags, options);
                }
            });
        });
}

void AppDelegate::didBecomeActive() {
    auto data = QVKData::sharedInstance();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Registered at each activation and removed in willResignActive. Without that pairing the
    // stored token would be overwritten and the old observer would stay registered, running the
    // pending actions more than once per change.
    localDataObserver_ = data->notificationCenter()->addObserver(
        QVKLocalDataDidChangeNotification, nullptr, nullptr, [weak](const orvo::Notification&) {
            if (auto self = weak.lock()) {
                self->runPendingURLActions();
            }
        });
    auto manager = data->loginManager();
    // The login begun at launch may still be running when the application becomes active; the
    // pending check avoids starting a second one.
    if (manager->loginState() != QVKLoginState::loggedIn && !manager->loginPending()) {
        _performInteractiveLoginWithManager(manager);
    }
    if (canRefresh_) {
        // The refresh waits for the login to settle, and the state is tested again because it can
        // settle without the user being logged in.
        manager->runAfterLogin([](QVKLoginState state) {
            if (state == QVKLoginState::loggedIn) {
                QVKData::sharedInstance()->refreshProjects();
            }
        });
    }
}

void AppDelegate::willResignActive() {
    QVKData::sharedInstance()->notificationCenter()->removeObserver(localDataObserver_);
}

void AppDelegate::didEnterBackground() {
    auto data = QVKData::sharedInstance();
    data->setProjectsWithDetailsIDs({});
    // The user object is reduced to a fault only after a successful save; if saving fails, it
    // stays loaded.
    if (data->saveToStore().ok()) {
        if (auto user = data->currentUser()) {
            data->reduceToFault(user);
        }
    }
    window_->addSubview(blurView_);
    window_->bringSubviewToFront(blurView_);
}

void AppDelegate::willEnterForeground() {
    // The blur view has no superview if the application comes forward without having gone through
    // didEnterBackground.
    if (blurView_->superview()) {
        blurView_->removeFromSuperview();
    }
}

// Keeps the system's completion handler until the background tasks are reported as dispatched,
// then calls it once on the main queue. The login is the background kind, so no UI is involved.
void AppDelegate::handleEventsForBackgroundURLSession(const std::string& /*identifier*/,
                                                      std::function<void()> completionHandler) {
    backgroundCompletionHandler_ = std::move(completionHandler);
    auto data = QVKData::sharedInstance();
    data->loginManager()->backgroundStartupWithCompletion([](bool) {});
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    backgroundTasksObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        QVKBackgroundTasksDispatchedNotification, nullptr, orvo::Queue::main(),
        [weak](const orvo::Notification&) {
            auto self = weak.lock();
            if (!self || !self->backgroundCompletionHandler_) {
                return;
            }
            // A moved-from function has an unspecified state, so the member is also cleared; that
            // makes the null test above reliable for a repeated notification. The handler runs
            // last, when the observer is gone and this object holds no trace of it.
            auto handler = std::move(self->backgroundCompletionHandler_);
            self->backgroundCompletionHandler_ = nullptr;
            orvo::NotificationCenter::defaultCenter()->removeObserver(
                self->backgroundTasksObserver_);
            handler();
        });
}

void AppDelegate::showNetworkActivityIndicator() {
    orvo::ApplicationLoop::shared().setNetworkActivityIndicatorVisible(true);
}

void AppDelegate::hideNetworkActivityIndicator() {
    orvo::ApplicationLoop::shared().setNetworkActivityIndicatorVisible(false);
}

// True only when the secondary stack is rooted in the empty placeholder and the project list is on
// top of the primary one. An empty pane beside an open inbox gives false, as does either side not
// being a navigation stack.
bool AppDelegate::collapseSecondaryOntoPrimary(
    orvo::SplitViewController& /*split*/, const std::shared_ptr<orvo::ViewController>& secondary,
    const std::shared_ptr<orvo::ViewController>& primary) {
    auto secondaryStack = std::dynamic_pointer_cast<orvo::NavigationController>(secondary);
    auto primaryStack = std::dynamic_pointer_cast<orvo::NavigationController>(primary);
    if (!secondaryStack || !primaryStack) {
        return false;
    }
    auto secondaryRoot = secondaryStack->rootViewController();
    auto primaryTop = primaryStack->topViewController();
    return std::dynamic_pointer_cast<QVKEmptyViewController>(secondaryRoot) &&
           std::dynamic_pointer_cast<QVKProjectListViewController>(primaryTop);
}

namespace {

// Looks at the top of the first column only. Both expanding methods use this test, so they agree
// on when the mailbox layout applies. The emptiness check must come before the indexing.
bool showsMailbox(orvo::SplitViewController& split) {
    if (split.viewControllers().empty()) {
        return false;
    }
    auto first = std::dynamic_pointer_cast<orvo::NavigationController>(split.viewControllers()[0]);
    return first &&
           std::dynamic_pointer_cast<QVKInboxItemsViewController>(first->topViewController());
}

}  // namespace

std::shared_ptr<orvo::ViewController> AppDelegate::primaryForExpanding(
    orvo::SplitViewController& split) {
    return showsMailbox(split) ? split.viewControllers()[0] : nullptr;
}

// Supplies a new empty stack as the second column when the mailbox is showing. Null means there is
// no mailbox, no storyboard, or a failed instantiation.
std::shared_ptr<orvo::ViewController> AppDelegate::separateSecondaryFromPrimary(
    orvo::SplitViewController& split, const std::shared_ptr<orvo::ViewController>& /*primary*/) {
    if (!showsMailbox(split)) {
        return nullptr;
    }
    auto storyboard = orvo::Storyboard::of(split);
    // An absent storyboard is turned into a failed result so that the last line handles both
    // failures alike; the error's content is not read here.
    auto empty = storyboard ? storyboard->instantiate("QVKEmptyStack")
                            : orvo::Result<std::shared_ptr<orvo::ViewController>>(
                                  orvo::Error{orvo::kStoryboardErrorDomain, 5, {}});
    return empty ? *empty : nullptr;
}
