// QVKProjectListViewController: the new-report choice (project and form pickers), the
// transitions it starts, the settings button and the loading cover.
#include <algorithm>

#include "app/QVKBugFormTableViewController.h"
#include "app/QVKInboxItemsViewController.h"
#include "app/QVKProjectListViewController.h"
#include "app/QVKTexts.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKLog.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/VisualFormat.h"

namespace {

// Written with 2.0 because 2 / 3 in integer arithmetic is 0, which would turn the grey into black.
constexpr orvo::Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
constexpr orvo::Color kWhite{1, 1, 1, 1};

std::string text(std::string_view key) {
    return QVKTexts::localized(key);
}

// Climbs from the controller's parent, not from the controller itself, and returns the nearest
// split view. It gives null when the chain ends without one, so callers have to test the result.
std::shared_ptr<orvo::SplitViewController> splitOf(const orvo::ViewController& controller) {
    for (auto at = orvo::ContainerLinks::parentOf(controller); at;
         at = orvo::ContainerLinks::parentOf(*at)) {
        if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(at)) {
            return split;
        }
    }
    return nullptr;
}

}  // namespace

// Asks only when the answer is open. A single project goes straight to its forms, one special pair
// is settled below, and anything else ends in the project sheet. The sender is passed along
// unread, to become the sender of the transition.
void QVKProjectListViewController::createNewFeedback(const std::shared_ptr<void>& sender) {
    if (sortedProjects_.size() == 1) {
        beginBugForProject(sortedProjects_.front(), sender);
        return;
    }
    std::vector<std::shared_ptr<QVKProject>> open, closed;
    for (const auto& project : sortedProjects_) {
        (project->is_public() ? open : closed).push_back(project);
    }
    // Two projects with the same maxBuild, one public and one not, count as no real choice: the
    // one that is not public is taken. With two public projects, open holds 2 and closed 0, so the
    // test fails and the sheet is shown.
    if (sortedProjects_.size() == 2 && open.size() == 1 && closed.size() == 1 &&
        open.front()->maxBuild() == closed.front()->maxBuild()) {
        beginBugForProject(closed.front(), sender);
        return;
    }
    beginBugformProjects(sortedProjects_, sender);
}

void QVKProjectListViewController::beginBugformProjects(
    const std::vector<std::shared_ptr<QVKProject>>& projects, const std::shared_ptr<void>&) {
    auto sheet = std::make_shared<orvo::AlertController>(text("MULTIPLE_PROJECTS_PICK_ONE"), "",
                                                         orvo::AlertController::Style::actionSheet);
    // The actions hold the list weakly, so an open sheet does not keep it alive. The project is
    // captured by shared pointer, so a choice still works if updateFromStore replaces
    // sortedProjects_ while the sheet is up.
    std::weak_ptr<QVKProjectListViewController> weak = self();
    for (const auto& project : projects) {
        // This is the same test that enables the compose button, so the sheet offers no project
        // that cannot start a form.
        if (!project->canStartBugforms()) {
            continue;
        }
        (void)sheet->addAction({project->name().value_or(""), orvo::AlertAction::Style::standard,
                                [weak, project](orvo::AlertController&) {
                                    if (auto list = weak.lock()) {
                                        list->beginBugForProject(project, nullptr);
                                    }
                                }});
    }
    (void)sheet->addAction({text("CANCEL"), orvo::AlertAction::Style::cancel, nullptr});
    presentSheet(sheet);
}

// One active form is opened directly, several lead to the picker, and none does nothing at all,
// without a message.
void QVKProjectListViewController::beginBugForProject(const std::shared_ptr<QVKProject>& project,
                                                      const std::shared_ptr<void>& sender) {
    const auto forms = project->activeBugForms();
    if (forms.size() == 1) {
        // Must be set before the transition is performed, because prepareBugForm takes the form
        // from this field and not from the sender.
        pendingBugForm_ = forms.front();
        perform(kBugFormPresentation, sender);
    } else if (forms.size() > 1) {
        displayPickerForBugForms(forms, sender);
    }
}

void QVKProjectListViewController::displayPickerForBugForms(
    const std::vector<std::shared_ptr<QVKBugForm>>& forms, const std::shared_ptr<void>& sender) {
    auto sheet =
        std::make_shared<orvo::AlertController>("", "", orvo::AlertController::Style::actionSheet);
    // The rank is read once per form and kept beside it, so the sort does not ask the form again
    // at each comparison.
    std::vector<std::pair<std::int64_t, std::shared_ptr<QVKBugForm>>> ranked;
    for (const auto& form : forms) {
        ranked.emplace_back(form->feedbackTypeRank(), form);
    }
    // Only the ranks are compared; comparing whole pairs would order equal ranks by pointer value.
    // The stable sort keeps such forms in the order they came: A, B, C with ranks 2, 1, 2 are
    // listed as B, A, C.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::weak_ptr<QVKProjectListViewController> weak = self();
    // The lambda below writes form = form because a structured binding cannot be captured by its
    // plain name before C++20.
    for (const auto& [rank, form] : ranked) {
        (void)sheet->addAction({form->localizedFeedbackTypeName().value_or(""),
                                orvo::AlertAction::Style::standard,
                                [weak, form = form, sender](orvo::AlertController&) {
                                    if (auto list = weak.lock()) {
                                        list->pendingBugForm_ = form;
                                        list->perform(kBugFormPresentation, sender);
                                    }
                                }});
    }
    (void)sheet->addAction(
        {text("CANCEL"), orvo::AlertAction::Style::cancel, [weak](orvo::AlertController&) {
             // Cancelling leaves no form pending, so a later transition cannot pick up an earlier
             // choice.
             if (auto list = weak.lock()) {
                 list->pendingBugForm_ = nullptr;
             }
         }});
    presentSheet(sheet);
}

// Both pickers are shown through here, so they share the anchor, the tint and the handling of
// failure. Without a navigation stack the anchor view is empty and rectForPopover gives an empty
// rectangle. A refused presentation is logged and goes no further.
void QVKProjectListViewController::presentSheet(
    const std::shared_ptr<orvo::AlertController>& sheet) {
    auto stack = navigation();
    sheet->setPopoverAnchor(
        {stack ? std::weak_ptr<orvo::View>(stack->navigationBar()) : std::weak_ptr<orvo::View>(),
         rectForPopover(), orvo::kPopoverArrowUp});
    sheet->view()->setTintColor(MQVKConstants::tintColor());
    if (auto shown = present(sheet, true); !shown) {
        QVK_LOG_ERROR("the picker was not presented: %@", shown.error());
    }
}

orvo::Rect QVKProjectListViewController::rectForPopover() {
    auto stack = navigation();
    if (!stack) {
        return {};
    }
    const orvo::Size bar = stack->navigationBar()->bounds().size;
    // For a bar 320 wide and 44 high this gives x = 320 - 64 = 256, width 64 and height 44,
    // measured in the bar's own bounds.
    return orvo::Rect::make(bar.width - 0.2 * bar.width, 0, 0.2 * bar.width, bar.height);
}

void QVKProjectListViewController::showSettings() {
    perform(kSettingsPresentation, shared_from_this());
}

// The list's own transitions all start here, so a failed one is reported in one place and callers
// get no result to check.
void QVKProjectListViewController::perform(const std::string& identifier,
                                           const std::shared_ptr<void>& sender) {
    auto performed = orvo::Storyboard::performSegue(shared_from_this(), identifier, sender);
    if (!performed) {
        QVK_LOG_ERROR("%@ was not performed: %@", identifier, performed.error());
    }
}

// Only these two transitions need data handed over; any other, such as the one to the settings,
// passes without preparation.
void QVKProjectListViewController::prepareForSegue(const orvo::Segue& segue) {
    if (segue.identifier == kInboxItemsPresentation) {
        prepareInboxItems(segue);
    } else if (segue.identifier == kBugFormPresentation) {
        prepareBugForm(segue);
    }
}

// The mailbox and the project come from the table's selection, not from the segue's sender: the
// row indexes inboxes_ and the section sortedProjects_. The row must therefore still be selected
// when this runs. Both indexes are checked first, and without a match the destination is left
// unset.
void QVKProjectListViewController::prepareInboxItems(const orvo::Segue& segue) {
    auto list = std::dynamic_pointer_cast<QVKInboxItemsViewController>(segue.destination);
    const auto selected = tableView()->selectedRow();
    if (list && selected && selected->row < inboxes_.size() &&
        selected->section < sortedProjects_.size()) {
        list->setInbox(inboxes_[selected->row]);
        list->setProject(sortedProjects_[selected->section]);
    }
    auto split = splitOf(*this);
    auto storyboard = orvo::Storyboard::of(*this);
    // With two panes, the second is replaced by a fresh empty stack, so it no longer shows what
    // belonged to the previous mailbox. The first pane is kept as it is. If the empty stack cannot
    // be made, both panes stay.
    if (split && storyboard && split->viewControllers().size() == 2) {
        if (auto empty = storyboard->instantiate("QVKEmptyStack")) {
            split->setViewControllers({split->viewControllers().front(), *empty});
        }
    }
}

// The editor sits three levels down: a split view, the navigation controller in its first pane,
// then that one's top controller. Each step yields null if the layout differs, and then no editor
// is seeded, but the selection and the pending form are still cleared.
void QVKProjectListViewController::prepareBugForm(const orvo::Segue& segue) {
    if (!pendingBugForm_) {
        return;
    }
    auto stack = std::dynamic_pointer_cast<orvo::SplitViewController>(segue.destination);
    auto navigation = stack && !stack->viewControllers().empty()
                          ? std::dynamic_pointer_cast<orvo::NavigationController>(
                                stack->viewControllers().front())
                          : nullptr;
    auto editor = navigation ? std::dynamic_pointer_cast<QVKBugFormTableViewController>(
                                   navigation->topViewController())
                             : nullptr;
    if (editor) {
        editor->setSeedBugForm(pendingBugForm_);
    }
    // A report started from a table row leaves that row selected; one started from the compose
    // button may find no selection.
    if (auto selected = tableView()->selectedRow()) {
        tableView()->deselectRow(*selected, true);
    }
    // Cleared after use, so one choice seeds one editor.
    pendingBugForm_ = nullptr;
}

void QVKProjectListViewController::showLoadingView() {
    // A second call while the cover is up changes nothing, so covers do not pile up. The field is
    // weak and does not keep the cover alive itself.
    if (loadingView_.lock()) {
        return;
    }
    auto table = tableView();
    table->setUserInteractionEnabled(false);
    auto cover = std::make_shared<orvo::View>();
    cover->setBackgroundColor(kWhite);
    cover->setTranslatesAutoresizingMaskIntoConstraints(false);
    table->addSubview(cover);
    const orvo::LayoutViews views{{"v", cover}, {"table", table}};
    // The first two formats pin the cover to the table's edges, and the last two give it the
    // table's own height and width, so its size does not rest on the edges alone. A format that
    // yields no constraints is skipped and the others still apply.
    for (const char* format : {"V:|[v]|", "H:|[v]|", "V:[v(==table)]", "H:[v(==table)]"}) {
        if (auto constraints = orvo::constraintsWithVisualFormat(format, {}, views)) {
            table->addConstraints(*constraints);
        }
    }
    loadingView_ = cover;
    auto spinner =
        std::make_shared<orvo::ActivityIndicatorView>(orvo::ActivityIndicatorStyle::whiteLarge);
    spinner->setColor(kLightGray);
    spinner->startAnimating();
    spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
    cover->addSubview(spinner);
    auto stack = navigation();
    // The spinner is raised above the cover's centre by the height of the bar: a bar of 44 puts it
    // 44 higher, and without a navigation stack it stays in the centre.
    const double barHeight = stack ? stack->navigationBar()->frame().size.height : 0;
    cover->addConstraint(orvo::LayoutConstraint::make(spinner, orvo::LayoutAttribute::centerX,
                                                      cover, orvo::LayoutAttribute::centerX, 1, 0));
    cover->addConstraint(orvo::LayoutConstraint::make(spinner, orvo::LayoutAttribute::centerY,
                                                      cover, orvo::LayoutAttribute::centerY, 1,
                                                      -barHeight));
    table->layoutIfNeeded();  // the cover first, then the spinner inside it
    cover->layoutIfNeeded();
}

// Runs after each local data change, so it must also work with no cover up: interaction is
// switched on either way and the reset does nothing to an empty pointer.
void QVKProjectListViewController::hideLoadingView() {
    tableView()->setUserInteractionEnabled(true);
    if (auto cover = loadingView_.lock()) {
        cover->removeFromSuperview();
    }
    loadingView_.reset();
}
