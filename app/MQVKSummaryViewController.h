// MQVKSummaryViewController: the read-only page of a mailbox item in the detail pane: a form
// response's question groups with their answers and files, an announcement's page, or a survey's
// page with a button to take it and its last response's answers.
//
// The layout is chosen once, when the view loads with its item (or, for a view loaded before its
// item was set, when the page first appears): web-only (a full-page web view) for an item
// with HTML while the user default "webViewOverride" is on; otherwise a stack in the scroll view
// holding a self-sizing web view (only when there is HTML), the take button and one block per
// question group. Every appearance shows the loading view, refreshes the item through the data
// manager (a response: its project's details, then the response; a survey: its bug form; an
// announcement: nothing) and rebuilds the page; a text-size change rebuilds it as well. A
// refresh that fails takes the loading view down, rebuilds the page from what the device holds
// and tells the participant that it could not be brought up to date.
//
// Threads: main queue; the data manager's completions hop to it before touching the page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/MQVKDetailViewController.h"
#include "app/MQVKStackView.h"
#include "app/QVKResponseSummary.h"
#include "app/QVKWebView.h"
#include "app/QVKWebViewDelegate.h"
#include "platform/notify/ObserverToken.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

class MQVKSummaryViewController : public MQVKDetailViewController, public QVKWebViewDelegate {
public:
    ~MQVKSummaryViewController() override;

    const std::shared_ptr<QVKResponseSummary>& summary() const { return summary_; }
    std::shared_ptr<QVKWebView> webView() const { return webView_.lock(); }
    std::shared_ptr<MQVKStackView> stackView() const { return stackView_.lock(); }
    std::shared_ptr<orvo::ScrollView> scrollView() const { return scrollView_.lock(); }
    std::shared_ptr<orvo::View> loadingView() const { return loadingView_.lock(); }
    // The take button of a survey, while the page shows one.
    std::shared_ptr<orvo::Button> actionButton() const { return actionButton_.lock(); }

    bool showsWebView();
    bool showsWebViewOnly();
    bool showsFormResponse();
    bool showsWebDivider();
    bool showsActionButton();
    bool showsContinueDraft();
    std::optional<std::string> htmlToRender();

    void initializeViews();
    void reloadView();
    void didTapActionButton();
    void didTapContinueDraft();
    void finishedLoading() override;

    void viewWillAppear(bool animated) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<MQVKSummaryViewController> self();
    void refreshThenFinish();
    // Runs on the main queue after a refresh: the page rebuilt, the loading view down, and the
    // participant told when the refresh failed.
    void finishRefresh(const std::optional<orvo::Error>& error);
    std::shared_ptr<orvo::View> makeActionButtonContainer();
    std::u16string itemTitle();

    std::shared_ptr<QVKResponseSummary> summary_;
    std::weak_ptr<QVKWebView> webView_;
    std::weak_ptr<MQVKStackView> stackView_;
    std::weak_ptr<orvo::ScrollView> scrollView_;
    std::weak_ptr<orvo::View> loadingView_;
    std::weak_ptr<orvo::Button> actionButton_;
    orvo::ObserverToken textSizeObserver_;
    bool webOnly_ = false;
    bool initialized_ = false;
};
