/*
 * Decides which screen covers the split view: the login flow or one of three notices. The display
 * and present methods hop to the main queue through onMain and hand their target to
 * replacePresented, which waits, dismisses or presents as needed. presentedSegueName_ records
 * which screen is up, and pendingStartupUI_ carries the login options from the request to
 * prepareForSegue. An unwind may leave work in performOnAppear_ for the next time this view
 * appears.
 */
#include "app/QVKRootSplitViewController.h"

#include "app/QVKLoginFlowViewController.h"
#include "model/support/QVKLog.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sync/QVKData.h"

std::shared_ptr<QVKRootSplitViewController> QVKRootSplitViewController::self() {
    return std::static_pointer_cast<QVKRootSplitViewController>(shared_from_this());
}

void QVKRootSplitViewController::viewDidLoad() {
    const auto& center = QVKData::sharedInstance()->notificationCenter();
    // The handlers hold the controller weakly, so being registered does not keep it alive. Both
    // end in onMain, so the screen changes on the main queue whichever queue posts the
    // notification.
    std::weak_ptr<QVKRootSplitViewController> weak = self();
    logOutObserver_ = center->addObserver("QVKUserDidLogOut", nullptr, nullptr,
                                          [weak](const orvo::Notification&) {
                                              if (auto root = weak.lock()) {
                                                  root->displayLoginSplash();
                                              }
                                          });
    noProjectsObserver_ = center->addObserver("QVKUserNoProjects", nullptr, nullptr,
                                              [weak](const orvo::Notification&) {
                                                  if (auto root = weak.lock()) {
                                                      root->displayNonParticipant();
                                                  }
                                              });
}

// The work is always queued, even when the caller is on the main queue already, so nothing has
// changed yet when this returns. If the controller is gone by then, the work is dropped.
void QVKRootSplitViewController::onMain(std::function<void(QVKRootSplitViewController&)> work) {
    std::weak_ptr<QVKRootSplitViewController> weak = self();
    orvo::Queue::main()->async([weak, work = std::move(work)] {
        if (auto root = weak.lock()) {
            work(*root);
        }
    });
}

orvo::Status QVKRootSplitViewController::performSegueWithIdentifier(const std::string& identifier,
                                                                    std::shared_ptr<void> sender) {
    auto performed = orvo::Storyboard::performSegue(self(), identifier, std::move(sender));
    if (!performed) {
        QVK_LOG_ERROR("%@ was not performed: %@", identifier, performed.error());
        return performed.error();
    }
    // Recorded only on success; after a failure the name still describes the screen that was up
    // before.
    presentedSegueName_ = identifier;
    return {};
}

bool QVKRootSplitViewController::isNotice(const std::string& name) const {
    return name == kNonParticipant || name == kConnectivityError || name == kVersionOutdated;
}

// Brings the target up from any starting state by calling itself until nothing is in the way. With
// the connectivity notice up and the login flow wanted, it dismisses the notice, starts again from
// the completion, waits if a transition is still running, and then performs the segue. Main queue
// only.
void QVKRootSplitViewController::replacePresented(const std::string& target) {
    // A transition in progress is waited out, and the state is then examined afresh, as another
    // screen may have come up meanwhile.
    if (isInTransition()) {
        std::weak_ptr<QVKRootSplitViewController> weak = self();
        orvo::Queue::main()->asyncAfter(kTransitionDuration, [weak, target] {
            if (auto root = weak.lock()) {
                root->replacePresented(target);
            }
        });
        return;
    }
    if (!presentedViewController()) {
        (void)performSegueWithIdentifier(target);
        return;
    }
    if (presentedSegueName_ == target) {
        return;  // the same screen is up already
    }
    std::weak_ptr<QVKRootSplitViewController> weak = self();
    const auto dismissed = dismiss(true, [weak, target] {
        if (auto root = weak.lock()) {
            // The dismissed screen's name is cleared before the next round, so it cannot be taken
            // for the screen that is up.
            root->presentedSegueName_.clear();
            root->replacePresented(target);
        }
    });
    if (!dismissed) {
        QVK_LOG_ERROR("the presented screen was not dismissed: %@", dismissed.error());
    }
}

void QVKRootSplitViewController::clearBlockingUI() {
    onMain([](QVKRootSplitViewController& root) {
        // During a transition the request is dropped, not postponed as in replacePresented.
        if (root.presentedViewController() && !root.isInTransition()) {
            (void)root.dismiss(true);
            root.presentedSegueName_.clear();
        }
    });
}

void QVKRootSplitViewController::displayLoginSplash() {
    onMain([](QVKRootSplitViewController& root) {
        // Must be set before the segue is performed, because prepareForSegue passes it on to the
        // login flow.
        root.pendingStartupUI_ = QVKStartupOptions::loginScreen;
        root.replacePresented(kLoginFlow);
    });
}

void QVKRootSplitViewController::displayNonParticipant() {
    onMain([](QVKRootSplitViewController& root) { root.replacePresented(kNonParticipant); });
}

void QVKRootSplitViewController::presentConnectionErrorUI() {
    onMain([](QVKRootSplitViewController& root) { root.replacePresented(kConnectivityError); });
}

void QVKRootSplitViewController::presentVersionOutdatedUI() {
    onMain([](QVKRootSplitViewController& root) { root.replacePresented(kVersionOutdated); });
}

void QVKRootSplitViewController::presentStartupUI(QVKStartupOptions options) {
    using enum QVKStartupOptions;
    // Options with neither of these two flags need no screen.
    if ((options & (legalTerms | loginScreen)) == none) {
        return;
    }
    // The checks run inside the queued work, so they see what is presented at that moment and not
    // at the time of the call.
    onMain([options](QVKRootSplitViewController& root) {
        // A notice may give way to the login flow, but any other presented screen is left alone,
        // and its pending options stay untouched.
        const bool noticeUp =
            root.presentedViewController() && root.isNotice(root.presentedSegueName_);
        if (root.presentedViewController() && !noticeUp) {
            return;  // the login flow or another screen is up: it stays
        }
        root.pendingStartupUI_ = options;
        root.replacePresented(kLoginFlow);
    });
}

// Returns the first column to its root and, when there is a second, replaces that one with the
// empty screen. Nothing happens unless the first controller is a navigation controller.
void QVKRootSplitViewController::resetViewControllers() {
    auto master = viewControllers().empty()
                      ? nullptr
                      : std::dynamic_pointer_cast<orvo::NavigationController>(viewControllers()[0]);
    if (!master) {
        return;
    }
    master->popToRoot(false);
    if (viewControllers().size() == 2) {
        auto storyboard = orvo::Storyboard::of(*this);
        // Without a storyboard an error result stands in, so both failures take the same path: the
        // second column keeps its present content.
        auto empty = storyboard ? storyboard->instantiate("QVKEmptyStack")
                                : orvo::Result<std::shared_ptr<orvo::ViewController>>(
                                      orvo::Error{orvo::kStoryboardErrorDomain, 5, {}});
        if (empty) {
            setViewControllers({master, *empty});
        }
    }
}

void QVKRootSplitViewController::viewWillAppear(bool animated) {
    SplitViewController::viewWillAppear(animated);
    if (performOnAppear_) {
        auto work = std::move(performOnAppear_);
        // A moved-from function has no guaranteed state, so it is emptied explicitly; the work
        // then runs once and not at each appearance.
        performOnAppear_ = nullptr;
        work();
    }
}

void QVKRootSplitViewController::prepareForSegue(const orvo::Segue& segue) {
    if (segue.identifier != kLoginFlow) {
        return;
    }
    if (auto flow = std::dynamic_pointer_cast<QVKLoginFlowViewController>(segue.destination)) {
        flow->setPendingUI(pendingStartupUI_);
    }
    // The options are used up by one login segue, so a later one does not inherit them. Other
    // segues return above and leave them pending.
    pendingStartupUI_ = QVKStartupOptions::none;
}

bool QVKRootSplitViewController::canPerformUnwindAction(const std::string& action) const {
    return action == "unwindLoginFlow:" || action == "unwindToOutdatedVersion:" ||
           action == "unwindToNonParticipant:";
}

void QVKRootSplitViewController::performUnwindAction(const std::string& action,
                                                     const orvo::Segue& /*segue*/) {
    // The unwind takes the presented screen away, so its name must not linger. For
    // "unwindLoginFlow:" this is all there is to do.
    presentedSegueName_.clear();
    std::weak_ptr<QVKRootSplitViewController> weak = self();
    if (action == "unwindToOutdatedVersion:") {
        // Presenting the notice is put off until viewWillAppear, when the login flow is on its way
        // out. The call then goes through onMain and replacePresented, which waits for the end of
        // the transition.
        performOnAppear_ = [weak] {
            if (auto root = weak.lock()) {
                root->presentVersionOutdatedUI();
            }
        };
    } else if (action == "unwindToNonParticipant:") {
        performOnAppear_ = [weak] {
            if (auto root = weak.lock()) {
                root->displayNonParticipant();
            }
        };
    }
}
