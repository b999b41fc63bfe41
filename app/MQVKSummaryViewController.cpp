/*
 * Builds the page in two steps: loadView() makes the bare scroll and loading views, and
 * initializeViews() adds a web view, with or without a stack, once the item is there or the page
 * appears. Each appearance then runs viewWillAppear(), refreshThenFinish() and finishRefresh(),
 * which calls reloadView() to derive the title, bar button and blocks from the item again. The
 * conditions for what appears are read from the item on each call, whereas webOnly_ is fixed at
 * set-up. The view tree owns the views and the members are weak, so their accessors can return
 * null.
 */
#include "app/MQVKSummaryViewController.h"

#include "app/AppDelegate.h"
#include "app/QVKQuestionGroupStyle.h"
#include "app/QVKQuestionGroupView.h"
#include "app/QVKTexts.h"
#include "model/entities/QVKSurvey.h"
#include "model/support/MQVKConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/VisualFormat.h"
#include "sync/QVKData.h"

namespace {

// A format that doesn't parse adds no constraints and reports nothing, so a typo in one shows up
// only as a wrong layout.
void addFormat(orvo::View& holder, const char* format, const orvo::LayoutViews& views,
               const orvo::LayoutMetrics& metrics = {}) {
    if (auto made = orvo::constraintsWithVisualFormat(format, metrics, views); made.ok()) {
        holder.addConstraints(*made);
    }
}

}  // namespace

MQVKSummaryViewController::~MQVKSummaryViewController() = default;

std::shared_ptr<MQVKSummaryViewController> MQVKSummaryViewController::self() {
    return std::static_pointer_cast<MQVKSummaryViewController>(shared_from_this());
}

void MQVKSummaryViewController::loadView() {
    auto page = std::make_shared<orvo::View>(orvo::Screen::main().applicationFrame());
    page->setBackgroundColor(orvo::Color{1, 1, 1, 1});
    auto scroll = std::make_shared<orvo::ScrollView>(page->bounds());
    scroll->setAutoresizingMask(orvo::kFlexibleWidth | orvo::kFlexibleHeight);
    page->addSubview(scroll);
    auto loading = std::make_shared<orvo::View>(page->bounds());
    loading->setAutoresizingMask(orvo::kFlexibleWidth | orvo::kFlexibleHeight);
    loading->setBackgroundColor(orvo::Color{1, 1, 1, 1});
    loading->setHidden(true);
    page->addSubview(loading);
    scrollView_ = scroll;
    loadingView_ = loading;
    setView(page);
}

void MQVKSummaryViewController::viewDidLoad() {
    // reloadView() dereferences the summary, and a text-size change can call that as soon as the
    // observer below is registered, so the summary is made first.
    summary_ = std::make_shared<QVKResponseSummary>();
    std::weak_ptr<MQVKSummaryViewController> weak = self();
    // The page keeps the token and the handler keeps only a weak pointer, so the subscription
    // doesn't hold the page alive.
    textSizeObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::kContentSizeCategoryDidChangeNotification, nullptr, orvo::Queue::main(),
        [weak](const orvo::Notification&) {
            if (auto page = weak.lock()) {
                page->reloadView();
            }
        });
    // A container may load the view before its item arrives (a navigation stack made from the
    // layout loads its root's view at once); the layout is then chosen when the page appears.
    if (detailItem()) {
        initializeViews();
    }
}

void MQVKSummaryViewController::initializeViews() {
    // Both viewDidLoad() and viewWillAppear() call this method; the guard stops a second web view
    // and stack from being added.
    if (initialized_) {
        return;
    }
    initialized_ = true;
    auto page = view();
    std::shared_ptr<QVKWebView> web;
    // Decided from the item and the user default at this moment and then kept, since the two
    // branches build different view trees and reloadView() must match the one that was built.
    webOnly_ = showsWebViewOnly();
    if (webOnly_) {
        if (auto scroll = scrollView()) {
            scroll->removeFromSuperview();
        }
        web = QVKWebView::initWithConfiguration(QVKWebView::kFullPage);
        page->addSubview(web);
        page->addConstraint(orvo::LayoutConstraint::make(web, orvo::LayoutAttribute::top, page,
                                                         orvo::LayoutAttribute::top, 1, 0));
        page->addConstraint(orvo::LayoutConstraint::make(web, orvo::LayoutAttribute::bottom, page,
                                                         orvo::LayoutAttribute::bottom, 1, 0));
    } else {
        auto scroll = scrollView();
        auto stack = std::make_shared<MQVKStackView>();
        scroll->addSubview(stack);
        scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->setAlwaysBounceVertical(true);
        stackView_ = stack;
        // The stack's edges fix the scroll view's content size, and its width is tied to the page
        // below, so the content grows and scrolls vertically only.
        addFormat(*scroll, "|[v]|", {{"v", stack}});
        addFormat(*scroll, "V:|[v]|", {{"v", stack}});
        addFormat(*page, "[stack(==view)]", {{"stack", stack}, {"view", page}});
        web = QVKWebView::initWithConfiguration(QVKWebView::kSelfSizing);
        // The stack takes ownership here; the weak webView_ alone wouldn't keep the web view alive
        // past this method.
        stack->insertView(web, 0);
    }
    webView_ = web;
    web->setDelegate(self());
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    addFormat(*page, "H:[web(==v)]", {{"web", web}, {"v", page}});
}

void MQVKSummaryViewController::viewWillAppear(bool animated) {
    MQVKDetailViewController::viewWillAppear(animated);
    initializeViews();
    // Shown before the refresh starts, because an item with nothing to refresh finishes
    // synchronously inside that call and hides it again.
    if (auto loading = loadingView()) {
        loading->setHidden(false);
    }
    refreshThenFinish();
}

// Picks the refresh by what the item offers, response first, so an item with both a response and a
// bug form refreshes the response. The asynchronous paths end in finish, which moves to the main
// queue and drops the result if the page has gone by then.
void MQVKSummaryViewController::refreshThenFinish() {
    std::weak_ptr<MQVKSummaryViewController> weak = self();
    auto finish = [weak](const std::optional<orvo::Error>& error) {
        orvo::Queue::main()->async([weak, error] {
            if (auto page = weak.lock()) {
                page->finishRefresh(error);
            }
        });
    };
    const auto& item = detailItem();
    const auto data = QVKData::sharedInstance();
    if (auto response = item ? item->detailItemFormResponse() : nullptr) {
        // The response is refreshed after the project's details whether or not those succeeded;
        // their result is ignored, and only the response's error reaches the participant.
        data->refreshProjectDetailsForProject(
            response->project(), [data, response, finish](const auto&, const auto&) {
                data->refreshFormResponse(
                    response, [finish](const auto&, const auto& error) { finish(error); });
            });
    } else if (auto form = item ? item->detailItemBugForm() : nullptr) {
        data->refreshBugForm(form, [finish](const auto&, const auto& error) { finish(error); });
    } else {
        finishRefresh(std::nullopt);
    }
}

// Rebuilds while the loading view is still up, so the stack's blocks are swapped behind it, and
// raises the alert last.
void MQVKSummaryViewController::finishRefresh(const std::optional<orvo::Error>& error) {
    reloadView();
    if (auto loading = loadingView()) {
        loading->setHidden(true);
    }
    if (error) {
        if (auto app = AppDelegate::shared()) {
            app->showSimpleAlertWithErrorTitle(QVKTexts::localized("REFRESH_FAILED_TITLE"),
                                               QVKTexts::localized("REFRESH_FAILED_MESSAGE"));
        }
    }
}

std::u16string MQVKSummaryViewController::itemTitle() {
    const auto& item = detailItem();
    return orvo::toUtf16(item ? item->itemTitle() : "");
}

void MQVKSummaryViewController::reloadView() {
    auto stack = stackView();
    if (stack) {
        stack->setViewSpacing(10);
    }
    // With HTML the title is a placeholder until finishedLoading() puts the item's title in;
    // without HTML there is no load to wait for, so the item's title is set at once.
    navigationItem().setTitle(showsWebView() ? orvo::toUtf16(QVKTexts::localized("LOADING"))
                                             : itemTitle());
    const auto& item = detailItem();
    summary_->updateWithFormResponse(item ? item->detailItemFormResponse() : nullptr);
    std::shared_ptr<orvo::BarButtonItem> compose;
    if (showsContinueDraft()) {
        compose = orvo::BarButtonItem::makeSystem(orvo::BarButtonItem::SystemItem::compose);
        std::weak_ptr<MQVKSummaryViewController> weak = self();
        compose->setTargetAction(this, "didTapContinueDraft:", [weak](orvo::BarButtonItem&) {
            if (auto page = weak.lock()) {
                page->didTapContinueDraft();
            }
        });
    }
    // Set on every pass, null included, so a draft that has since been sent loses its button.
    navigationItem().setRightBarButtonItem(compose);

    std::vector<std::shared_ptr<orvo::View>> views;
    auto web = webView();
    if (showsWebView() && web) {
        // In web-only mode this is the last content step: the web view is already in the page, and
        // the list built here isn't used.
        web->loadHTMLString(htmlToRender().value_or(""));
        views.push_back(web);
    }
    if (!webOnly_ && stack) {
        if (showsActionButton()) {
            views.push_back(makeActionButtonContainer());
        }
        if (showsFormResponse()) {
            // The flag is false for the first group only when no HTML precedes it: three groups
            // get false, true, true without HTML and true three times with it.
            const bool divider = showsWebDivider();
            for (std::size_t i = 0; i < summary_->sectionCount(); ++i) {
                views.push_back(QVKQuestionGroupView::initWithGroup(
                    summary_->simpleGroupInSection(i), divider || i > 0));
            }
        }
        stack->setViews(views);
    }
    view()->layoutIfNeeded();
}

// Makes a new button on each rebuild; when a rebuild makes none, the weak actionButton_ expires
// with the old container. The vertical format derives the container's height from the button, with
// 10 above and 15 below, so a 30-point button gives 55.
std::shared_ptr<orvo::View> MQVKSummaryViewController::makeActionButtonContainer() {
    auto container = std::make_shared<orvo::View>();
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->setBackgroundColor(orvo::Color{1, 1, 1, 1});
    auto button = std::make_shared<orvo::Button>();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto survey = std::dynamic_pointer_cast<QVKSurvey>(detailItem());
    button->setTitle(orvo::toUtf16(survey ? survey->surveyActionText() : ""));
    button->setTintColor(MQVKConstants::tintColor());
    button->setTitleColor(MQVKConstants::tintColor());
    button->setTitleFont(QVKBodyFont());
    std::weak_ptr<MQVKSummaryViewController> weak = self();
    button->addTarget(this, "didTapActionButton:", orvo::kTouchUpInside, [weak](orvo::Control&) {
        if (auto page = weak.lock()) {
            page->didTapActionButton();
        }
    });
    container->addSubview(button);
    container->addConstraint(orvo::LayoutConstraint::make(
        button, orvo::LayoutAttribute::centerX, container, orvo::LayoutAttribute::centerX, 1, 0));
    addFormat(*container, "V:|-(10)-[b]-(15)-|", {{"b", button}});
    actionButton_ = button;
    return container;
}

void MQVKSummaryViewController::didTapContinueDraft() {
    const auto& item = detailItem();
    auto app = AppDelegate::shared();
    if (item && app) {
        app->beginFeedbackWithFormResponse(item->detailItemFormResponse());
    }
}

void MQVKSummaryViewController::didTapActionButton() {
    const auto& item = detailItem();
    auto app = AppDelegate::shared();
    if (item && app) {
        app->beginFeedbackWithBugForm(item->detailItemBugForm());
    }
}

void MQVKSummaryViewController::finishedLoading() {
    navigationItem().setTitle(itemTitle());
}

// Treats empty HTML like none, so the page isn't left under a loading title for a blank document.
std::optional<std::string> MQVKSummaryViewController::htmlToRender() {
    const auto& item = detailItem();
    auto html = item ? item->htmlToRender() : std::nullopt;
    return html && !html->empty() ? html : std::nullopt;
}

bool MQVKSummaryViewController::showsWebView() {
    return htmlToRender().has_value();
}

bool MQVKSummaryViewController::showsWebViewOnly() {
    return showsWebView() && orvo::UserDefaults::standard()->boolean("webViewOverride");
}

bool MQVKSummaryViewController::showsFormResponse() {
    const auto& item = detailItem();
    return item && item->detailItemFormResponse();
}

bool MQVKSummaryViewController::showsWebDivider() {
    const auto& item = detailItem();
    return item && item->htmlToRender().has_value() && item->detailItemFormResponse();
}

bool MQVKSummaryViewController::showsActionButton() {
    auto survey = std::dynamic_pointer_cast<QVKSurvey>(detailItem());
    return survey && survey->canTake();
}

// Offers the draft only while it is neither completed nor under way: an uncompleted response at
// local stage 0 gets the button, one at stage 2 doesn't.
bool MQVKSummaryViewController::showsContinueDraft() {
    const auto& item = detailItem();
    auto response = item ? item->detailItemFormResponse() : nullptr;
    return response && !response->isCompleted() && response->localSubmissionStage() == 0;
}
