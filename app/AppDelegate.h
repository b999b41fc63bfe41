// AppDelegate: the app's shell. At launch it makes the data manager before anything else, the
// window from the main layout (root: QVKRootSplitViewController) and the blur cover, and starts
// the login: interactive in the foreground (its outcome picks the blocking start-up screen),
// silent in the background. Becoming active retries a failed automatic login and queues a
// project refresh; the background covers the window with the blur; a background URL session's
// events get their completion handler once the HTTP client says all were delivered. It opens the
// bug-form editor for other screens, shows simple alerts, switches the network activity
// indicator and answers the split view's collapse and expand questions.
//
// Addresses of the app's scheme (QVKURLAction) wait for a login, then open the editor on the
// entity they name. Since any app or page can open them, a new report or survey opens only after
// the participant confirmed an alert naming the project and the form, a response being uploaded
// is never opened, the address itself is never logged, and an entity not in the store triggers
// one project refresh per address, then one more look at the next data change.
//
// Threads: main queue; completions from other queues hop to it first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/QVKURLAction.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKFormResponse.h"
#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"
#include "sync/QVKLoginManager.h"
#include "sync/QVKNetworkActivityDelegate.h"

class QVKRootSplitViewController;

class AppDelegate : public orvo::ApplicationDelegate,
                    public orvo::SplitViewControllerDelegate,
                    public QVKNetworkActivityDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The delegate of the running application loop, or null.
    static std::shared_ptr<AppDelegate> shared();
    static std::shared_ptr<QVKRootSplitViewController> rootSplitViewController();
    // The screen the start-up outcome (flags, options) leads to, applied to the root.
    static void applyStartupOutcome(QVKRootSplitViewController& root, QVKLoginFlags flags,
                                    QVKStartupOptions options);

    const std::shared_ptr<orvo::Window>& window() const { return window_; }
    const std::optional<QVKURLAction>& pendingAction() const { return pendingAction_; }
    const std::shared_ptr<orvo::VisualEffectView>& blurView() const { return blurView_; }
    bool canRefresh() const { return canRefresh_; }

    bool didFinishLaunching() override;
    void didBecomeActive() override;
    void willResignActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    bool openURL(const orvo::Url& url, const std::string& sourceApplication,
                 const orvo::Value& annotation) override;
    void handleEventsForBackgroundURLSession(const std::string& identifier,
                                             std::function<void()> completionHandler) override;

    void _performInteractiveLoginWithManager(const std::shared_ptr<QVKLoginManager>& manager);
    void beginFeedbackWithBugForm(const std::shared_ptr<QVKBugForm>& bugForm);
    void beginFeedbackWithFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse);
    void beginFeedbackWithURLAction(const std::optional<QVKURLAction>& action, bool tryAgain);
    void runPendingURLActions();
    // An alert with one "OK" button over the topmost screen; the alert.
    std::shared_ptr<orvo::AlertController> showSimpleAlertWithErrorTitle(
        const std::string& title, const std::string& message);

    void showNetworkActivityIndicator() override;
    void hideNetworkActivityIndicator() override;

    bool collapseSecondaryOntoPrimary(
        orvo::SplitViewController& split, const std::shared_ptr<orvo::ViewController>& secondary,
        const std::shared_ptr<orvo::ViewController>& primary) override;
    std::shared_ptr<orvo::ViewController> primaryForExpanding(
        orvo::SplitViewController& split) override;
    std::shared_ptr<orvo::ViewController> separateSecondaryFromPrimary(
        orvo::SplitViewController& split,
        const std::shared_ptr<orvo::ViewController>& primary) override;

private:
    bool makeWindow();
    void beginFeedback(const std::function<void(class QVKBugFormTableViewController&)>& seed);
    // The confirmation for a new response started from outside, then the editor.
    void confirmNewFeedback(const std::shared_ptr<QVKBugForm>& bugForm);
    void refuseURL(const orvo::Url& url);
    std::shared_ptr<orvo::ViewController> topmostScreen() const;

    std::shared_ptr<orvo::Window> window_;
    std::optional<QVKURLAction> pendingAction_;
    std::shared_ptr<orvo::VisualEffectView> blurView_;
    bool canRefresh_ = true;
    orvo::ObserverToken logOutObserver_;
    orvo::ObserverToken localDataObserver_;
    orvo::ObserverToken backgroundTasksObserver_;
    std::function<void()> backgroundCompletionHandler_;
};
