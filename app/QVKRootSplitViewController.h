// QVKRootSplitViewController: the window's root, the project list beside the detail pane, and
// the owner of every screen that must stop the participant before the projects can be used: the
// login flow, the not-a-participant notice, the connection-error and outdated-version notices,
// presented over it by the named transitions of the app's layout.
//
// It records the name of the transition it last performed (presentedSegueName), so that a
// repeated request leaves the screen that is up and a different one first dismisses it; a notice
// never goes over another notice, and a login flow requested over a notice replaces it. The three
// unwinds of the login flow end here. Observes "QVKUserDidLogOut" (the log-out login flow) and
// "QVKUserNoProjects" (the not-a-participant notice) on the data manager's centre while it lives.
//
// Threads: every presenting operation may be called from any thread and does its work on the
// main queue; everything else runs on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/notify/ObserverToken.h"
#include "platform/ui/Segue.h"
#include "platform/ui/SplitViewController.h"
#include "sync/QVKLoginManager.h"

class QVKRootSplitViewController : public orvo::SplitViewController, public orvo::SegueHandler {
public:
    static constexpr const char* kLoginFlow = "QVKLoginFlowModalPresentation";
    static constexpr const char* kNonParticipant = "QVKNonParticipantPresentation";
    static constexpr const char* kConnectivityError = "QVKConnectivityErrorPresentation";
    static constexpr const char* kVersionOutdated = "QVKVersionOutdatedPresentation";

    const std::function<void()>& performOnAppear() const { return performOnAppear_; }
    const std::string& presentedSegueName() const { return presentedSegueName_; }
    QVKStartupOptions pendingStartupUI() const { return pendingStartupUI_; }

    void presentStartupUI(QVKStartupOptions options);
    void presentConnectionErrorUI();
    void presentVersionOutdatedUI();
    void displayNonParticipant();
    void displayLoginSplash();
    void clearBlockingUI();
    void resetViewControllers();

    // Performs the transition and records its name.
    [[nodiscard]] orvo::Status performSegueWithIdentifier(const std::string& identifier,
                                                          std::shared_ptr<void> sender = nullptr);

    void viewWillAppear(bool animated) override;
    void prepareForSegue(const orvo::Segue& segue) override;
    bool canPerformUnwindAction(const std::string& action) const override;
    void performUnwindAction(const std::string& action, const orvo::Segue& segue) override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVKRootSplitViewController> self();
    // Puts the work on the main queue, holding the root weakly.
    void onMain(std::function<void(QVKRootSplitViewController&)> work);
    // Shows the transition's screen: at once when nothing is up, after dismissing a different
    // screen, not at all when it is up already; a running transition is waited out.
    void replacePresented(const std::string& target);
    bool isNotice(const std::string& name) const;

    std::function<void()> performOnAppear_;
    std::string presentedSegueName_;
    QVKStartupOptions pendingStartupUI_ = QVKStartupOptions::none;
    orvo::ObserverToken logOutObserver_;
    orvo::ObserverToken noProjectsObserver_;
};
