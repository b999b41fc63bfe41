// The application delegate's addresses of the app's scheme, the editor it opens and its alerts.
#include "app/AppDelegate.h"
#include "app/QVKBugFormTableViewController.h"
#include "app/QVKRootSplitViewController.h"
#include "app/QVKTexts.h"
#include "model/support/QVKLog.h"
#include "platform/core/StringFormat.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "sync/QVKData.h"

namespace {

// Relies on the numeric order of the stage constants: everything from ArchiveReady up to and
// including Failed counts, so a response whose upload failed is held back just like one still on
// its way. Stages below ArchiveReady or above Failed can be opened.
bool isBeingUploaded(QVKFormResponse& response) {
    const std::uint64_t stage = response.localSubmissionStage();
    return stage >= QVKSubmissionStageArchiveReady && stage <= QVKSubmissionStageFailed;
}

// The editor on top of the stack "QVKBugFormStack": a split container whose first child is a
// navigation stack.
std::shared_ptr<QVKBugFormTableViewController> editorOf(orvo::ViewController& stack) {
    // Each step down the containers is checked, so a stack of another shape gives null instead of
    // a bad cast: not a split view, no children, a first child that is no navigation stack, or
    // another screen on top. The emptiness test has to come before the access to child 0.
    auto split = dynamic_cast<orvo::SplitViewController*>(&stack);
    if (!split || split->viewControllers().empty()) {
        return nullptr;
    }
    auto navigation =
        std::dynamic_pointer_cast<orvo::NavigationController>(split->viewControllers()[0]);
    return navigation ? std::dynamic_pointer_cast<QVKBugFormTableViewController>(
                            navigation->topViewController())
                      : nullptr;
}

}  // namespace

// Returns whether the address was taken on, not whether something was opened: the real work runs
// later, after login. A refused sender or a malformed address ends here with an alert and false.
bool AppDelegate::openURL(const orvo::Url& url, const std::string& sourceApplication,
                          const orvo::Value& /*annotation*/) {
    if (!QVKURLAction::willOpenForApplication(sourceApplication) ||
        !QVKURLAction::validateURL(url)) {
        refuseURL(url);
        return false;
    }
    // The delegate is held weakly because the login may end much later; the address is copied into
    // both closures for the same reason.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    QVKData::sharedInstance()->loginManager()->runAfterLogin([weak, url](QVKLoginState state) {
        if (state != QVKLoginState::loggedIn) {
            return;  // a background login failed: the address is dropped
        }
        orvo::Queue::main()->async([weak, url] {
            if (auto self = weak.lock()) {
                self->beginFeedbackWithURLAction(QVKURLAction::actionWithURL(url), true);
            }
        });
    });
    // Holds back refreshes while the address is handled. The block above is only queued on the
    // main queue, so even a login that is already complete cannot reach the code that sets the
    // flag back to true before this line has run.
    canRefresh_ = false;
    return true;
}

void AppDelegate::refuseURL(const orvo::Url& url) {
    const std::string message = QVKTexts::localized("URL_SCHEME_ERROR_MESSAGE");
    showSimpleAlertWithErrorTitle(QVKTexts::localized("ERROR"), message);
    QVK_LOG_ERROR("%@: <%@>", message, QVKURLAction(url).description());
    canRefresh_ = true;
}

// Looks the entity up and picks a route by its type: a form goes to the confirmation, a response
// straight to the editor unless it is being uploaded, a project to the confirmation for its active
// form. A project without such a form is treated like a missing entity and falls through to the
// retry below. With tryAgain false the retry is replaced by an error alert.
void AppDelegate::beginFeedbackWithURLAction(const std::optional<QVKURLAction>& action,
                                             bool tryAgain) {
    if (!action) {
        return;
    }
    auto entity = QVKData::sharedInstance()->fetchEntity(action->entityName(), action->entityID());
    if (entity) {
        if (auto bugForm = std::dynamic_pointer_cast<QVKBugForm>(entity)) {
            confirmNewFeedback(bugForm);
            return;
        }
        if (auto response = std::dynamic_pointer_cast<QVKFormResponse>(entity)) {
            if (isBeingUploaded(*response)) {
                showSimpleAlertWithErrorTitle(QVKTexts::localized("ERROR"),
                                              QVKTexts::localized("URL_RESPONSE_BEING_UPLOADED"));
                canRefresh_ = true;
            } else {
                beginFeedbackWithFormResponse(response);
            }
            return;
        }
        if (auto project = std::dynamic_pointer_cast<QVKProject>(entity)) {
            if (auto form = project->activeBugFormWithType(0)) {
                confirmNewFeedback(form);
                return;
            }
        } else {
            return;
        }
    }
    // The action is stored before the refresh starts, so runPendingURLActions finds it when the
    // data changes. There is a single slot: a second address that also misses replaces the first.
    if (tryAgain) {
        pendingAction_ = action;
        QVKData::sharedInstance()->refreshProjects();
    } else {
        showSimpleAlertWithErrorTitle(QVKTexts::localized("ERROR"),
                                      QVKTexts::localized("COULD_NOT_LOAD_DRAFT"));
        canRefresh_ = true;
    }
}

// Opens nothing itself; only the confirm button leads on to the editor. Cancel ends the handling
// of the address and permits refreshes again, while confirming leaves the flag to the editor's
// presentation.
void AppDelegate::confirmNewFeedback(const std::shared_ptr<QVKBugForm>& bugForm) {
    auto project = bugForm->project();
    // The form's name is the first argument and the project's the second, so the localized text
    // has to expect them in that order. A missing name or project becomes an empty string.
    const std::string message = orvo::formatString(
        QVKTexts::localized("URL_ACTION_CONFIRM_MESSAGE").c_str(), bugForm->name().value_or(""),
        project ? project->name().value_or("") : "");
    auto alert = std::make_shared<orvo::AlertController>(
        QVKTexts::localized("URL_ACTION_CONFIRM_TITLE"), message);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    (void)alert->addAction({QVKTexts::localized("CANCEL"), orvo::AlertAction::Style::cancel,
                            [weak](orvo::AlertController&) {
                                if (auto self = weak.lock()) {
                                    self->canRefresh_ = true;
                                }
                            }});
    (void)alert->addAction({QVKTexts::localized("URL_ACTION_CONFIRM_BUTTON"),
                            orvo::AlertAction::Style::standard,
                            [weak, bugForm](orvo::AlertController&) {
                                if (auto self = weak.lock()) {
                                    self->beginFeedbackWithBugForm(bugForm);
                                }
                            }});
    // Without the alert no button can ever set the flag back, so it is done here when there is no
    // screen or the presentation fails.
    if (auto top = topmostScreen(); !top || !top->present(alert, true)) {
        QVK_LOG_ERROR("the confirmation of a new response could not be shown");
        canRefresh_ = true;
    }
}

// Can be called on every data change: with nothing pending the queued block returns at once. Two
// calls in a row are harmless too, since the first block empties the slot before the second looks
// at it.
void AppDelegate::runPendingURLActions() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    orvo::Queue::main()->async([weak] {
        auto self = weak.lock();
        if (!self || !self->pendingAction_) {
            return;
        }
        // Moving from an optional leaves it engaged, so the explicit reset is what empties the
        // slot. Passing false then keeps a second miss from storing the action again, which would
        // otherwise refresh and retry without end.
        auto action = std::move(self->pendingAction_);
        self->pendingAction_.reset();
        self->beginFeedbackWithURLAction(action, false);
    });
}

// Shared path of both editor openings: instantiate the stack, find the editor in it, let the
// caller seed it, present it from the root.
void AppDelegate::beginFeedback(const std::function<void(QVKBugFormTableViewController&)>& seed) {
    auto root = window_ ? window_->rootViewController() : nullptr;
    auto storyboard = root ? orvo::Storyboard::of(*root) : nullptr;
    // A missing window, root or storyboard is turned into an error result, so it ends in the same
    // null editor and log line as a failed instantiation.
    auto stack = storyboard ? storyboard->instantiate("QVKBugFormStack")
                            : orvo::Result<std::shared_ptr<orvo::ViewController>>(
                                  orvo::Error{orvo::kStoryboardErrorDomain, 5, {}});
    auto editor = stack ? editorOf(**stack) : nullptr;
    if (!editor) {
        QVK_LOG_ERROR("the bug-form editor cannot be made");
        return;
    }
    // The seed runs synchronously and before presentation, so the editor knows its form or
    // response by the time it is shown. This is also why the callers' lambdas may capture their
    // arguments by reference.
    seed(*editor);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Refreshes are allowed again only once the editor has finished appearing.
    const auto shown = root->present(*stack, true, [weak] {
        if (auto self = weak.lock()) {
            self->canRefresh_ = true;
        }
    });
    if (!shown) {
        QVK_LOG_ERROR("the bug-form editor was not presented: %@", shown.error());
    }
}

void AppDelegate::beginFeedbackWithBugForm(const std::shared_ptr<QVKBugForm>& bugForm) {
    beginFeedback([&](QVKBugFormTableViewController& editor) { editor.setSeedBugForm(bugForm); });
}

void AppDelegate::beginFeedbackWithFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse) {
    beginFeedback(
        [&](QVKBugFormTableViewController& editor) { editor.setSeedFormResponse(formResponse); });
}

// Follows the chain of presented screens to its end: if the root presents A and A presents B, the
// result is B. With nothing presented it is the root itself, and without a window it is null.
std::shared_ptr<orvo::ViewController> AppDelegate::topmostScreen() const {
    auto top = window_ ? window_->rootViewController() : nullptr;
    while (top && top->presentedViewController()) {
        top = top->presentedViewController();
    }
    return top;
}

std::shared_ptr<orvo::AlertController> AppDelegate::showSimpleAlertWithErrorTitle(
    const std::string& title, const std::string& message) {
    auto alert = std::make_shared<orvo::AlertController>(title, message);
    (void)alert->addAction({"OK", orvo::AlertAction::Style::cancel, nullptr});
    if (auto top = topmostScreen(); !top || !top->present(alert, true)) {
        QVK_LOG_ERROR("an alert could not be shown: %@", title);
    }
    // Returned whether or not it could be shown; a failure appears only in the log.
    return alert;
}
