/*
 * Keeps a sorted copy of the store's projects and answers the table from it: a section number
 * indexes sortedProjects_ and a mailbox row number indexes inboxes_. Data flows one way, from a
 * notification to updateFromStore, which sorts, resets the compose button and reloads the table if
 * it is on screen. Row counts, cells and taps each work out afresh where the mailbox rows end, so
 * they have to share mailboxRowCount. Loading fills the list first, then decides on the cover,
 * then starts observing. Taps end in perform or beginBugForProject, which start the transitions.
 */
#include "app/QVKProjectListViewController.h"

#include <algorithm>

#include "app/QVKAppImage.h"
#include "app/QVKInboxCell.h"
#include "app/QVKTexts.h"
#include "model/mailboxes/QVKCombinedInbox.h"
#include "model/mailboxes/QVKDraftsInbox.h"
#include "model/mailboxes/QVKOutbox.h"
#include "model/mailboxes/QVKSubmittedInbox.h"
#include "model/support/MQVKConstants.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/AppNotifications.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "sync/QVKData.h"

namespace {

constexpr orvo::Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};

std::u16string text(std::string_view key) {
    return QVKTexts::utf16(QVKTexts::localized(key));
}

bool userDefault(const char* key) {
    return orvo::UserDefaults::standard()->boolean(key);
}

}  // namespace

// The order of inboxes_ is the order of the rows, and the outbox must stay last because
// mailboxRowCount hides it by dropping the last row. The descriptors only describe the sort order;
// sortProjects carries it out by hand, so a change to one needs the same change in the other.
QVKProjectListViewController::QVKProjectListViewController()
    : projectSortDescriptors_{{"status", true}, {"activeBugForms.@count", false}, {"ID", false}} {
    inboxes_ = {std::make_shared<QVKCombinedInbox>(), std::make_shared<QVKDraftsInbox>(),
                std::make_shared<QVKSubmittedInbox>(), std::make_shared<QVKOutbox>()};
}

// Needs the controller to be owned by a shared pointer already, so it cannot be used in the
// constructor. That is why the weak references for buttons and observers are made from viewDidLoad
// onwards.
std::shared_ptr<QVKProjectListViewController> QVKProjectListViewController::self() {
    return std::static_pointer_cast<QVKProjectListViewController>(shared_from_this());
}

// Looks at the direct parent only and gives null when there is none or it is of another kind;
// callers must allow for that.
std::shared_ptr<orvo::NavigationController> QVKProjectListViewController::navigation() {
    return std::dynamic_pointer_cast<orvo::NavigationController>(
        orvo::ContainerLinks::parentOf(*this));
}

void QVKProjectListViewController::viewDidLoad() {
    QVKTableViewControler::viewDidLoad();
    if (orvo::Device::current().userInterfaceIdiom() == orvo::InterfaceIdiom::pad) {
        preferredContentSize_ = orvo::Size{320, 600};
    }
    auto table = tableView();
    // Both kinds of cell have to be registered before the table asks for rows. cellForRow casts
    // whatever comes back for kInboxCell to QVKInboxCell without a check, so this factory must go
    // on making that type.
    table->registerCell(kInboxCell, [](const std::string& identifier) {
        return std::make_shared<QVKInboxCell>(orvo::TableViewCellStyle::value1, identifier,
                                              orvo::Rect::make(0, 0, 320, 44));
    });
    table->registerCell(kSendFeedbackCell, [](const std::string& identifier) {
        return orvo::TableViewCell::make(orvo::TableViewCellStyle::standard, identifier);
    });

    auto settings = orvo::BarButtonItem::makeImage(QVKAppImage::templateNamed("settings-gear"),
                                                   orvo::BarButtonItem::Style::plain);
    settings->setAccessibilityLabel(text("PREFERENCES"));
    // The button belongs to the controller's own navigation item, so a strong reference in its
    // action would form a cycle and keep the list alive.
    std::weak_ptr<QVKProjectListViewController> weak = self();
    settings->setTargetAction(this, "showSettings", [weak](orvo::BarButtonItem&) {
        if (auto list = weak.lock()) {
            list->showSettings();
        }
    });
    navigationItem().setLeftBarButtonItem(settings);

    for (auto at = orvo::ContainerLinks::parentOf(*this); at;
         at = orvo::ContainerLinks::parentOf(*at)) {
        if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(at)) {
            auto last =
                split->viewControllers().empty() ? nullptr : split->viewControllers().back();
            // The last pane may be a navigation controller, in which case its top controller is
            // the detail, or the detail itself. An empty split view leaves the detail null, and
            // viewWillAppear then searches again.
            auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(last);
            detailViewController_ = stack ? stack->topViewController() : last;
            break;
        }
    }

    // The store is read first because the cover depends on the result: it goes up only if no
    // project was found. Observing starts last, when the list is already in a defined state.
    updateFromStore();
    if (sortedProjects_.empty()) {
        showLoadingView();
    }
    observeData();
}

// Takes the nearest split view above the list. If there is none, detailViewController_ stays as it
// was and the next appearance tries again.
void QVKProjectListViewController::findDetailViewController() {
    for (auto at = orvo::ContainerLinks::parentOf(*this); at;
         at = orvo::ContainerLinks::parentOf(*at)) {
        if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(at)) {
            auto last =
                split->viewControllers().empty() ? nullptr : split->viewControllers().back();
            auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(last);
            detailViewController_ = stack ? stack->topViewController() : last;
            return;
        }
    }
}

void QVKProjectListViewController::observeData() {
    const auto& center = QVKData::sharedInstance()->notificationCenter();
    std::weak_ptr<QVKProjectListViewController> weak = self();
    // The work is a plain function pointer, so the lambdas passed below cannot capture anything;
    // they receive the list as an argument, and only if it still exists.
    auto observe = [&](const char* name, void (*work)(QVKProjectListViewController&)) {
        return center->addObserver(name, nullptr, orvo::Queue::main(),
                                   [weak, work](const orvo::Notification&) {
                                       if (auto list = weak.lock()) {
                                           work(*list);
                                       }
                                   });
    };
    // Drops the tokens of an earlier call first, so the vector holds one set of observers however
    // often this runs.
    qvkDataObservers_.clear();
    qvkDataObservers_.push_back(
        observe(QVKLocalDataDidChangeNotification, [](QVKProjectListViewController& list) {
            // The rows are brought up to date before the cover comes off, so the old ones are not
            // uncovered first.
            list.updateFromStore();
            list.hideLoadingView();
        }));
    // Logging in only requests the projects. This handler touches neither the rows nor the cover;
    // both change in the local data handler above.
    qvkDataObservers_.push_back(observe("QVKUserDidLogIn", [](QVKProjectListViewController&) {
        QVKData::sharedInstance()->refreshProjects();
    }));
    qvkDataObservers_.push_back(
        observe("QVKFormResponseUploadStatusChangeNotification",
                [](QVKProjectListViewController& list) { list.updateFromStore(); }));
    qvkDataObservers_.push_back(observe("QVKUserDidLogOut", [](QVKProjectListViewController& list) {
        list.updateFromStore();
        list.showLoadingView();
    }));
    // This notification comes from the default centre, not from the data manager's, so its token
    // is kept apart from the others.
    memoryWarningObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::kApplicationDidReceiveMemoryWarningNotification, nullptr, orvo::Queue::main(),
        [weak](const orvo::Notification&) {
            if (auto list = weak.lock()) {
                list->didReceiveMemoryWarning();
            }
        });
}

void QVKProjectListViewController::viewWillAppear(bool animated) {
    if (!detailViewController_) {  // a layout loads the list before its stack joins the split
        findDetailViewController();
    }
    // Read again at each appearance, so a changed setting shows on return to the list. It must
    // come before reloadView, since titleForHeader chooses the header by this flag.
    showsFormsCount_ = userDefault(kQVKShowFormsCountKey);
    QVKTableViewControler::viewWillAppear(animated);
    auto table = tableView();
    if (auto selected = table->selectedRow()) {
        table->deselectRow(*selected, false);
    }
    reloadView();
}

// The pointers stay in sortedProjects_, so the number and order of the sections do not change
// while the projects are reduced.
void QVKProjectListViewController::didReceiveMemoryWarning() {
    for (const auto& project : sortedProjects_) {
        QVKData::sharedInstance()->reduceToFault(project);
    }
}

void QVKProjectListViewController::sortProjects(
    std::vector<std::shared_ptr<QVKProject>>& projects) const {
    // The three keys of projectSortDescriptors_: status ascending (none first), the count of
    // active bug forms descending, the identifier descending.
    std::vector<std::pair<std::shared_ptr<QVKProject>, std::size_t>> keyed;
    // The forms are counted once per project, which spares the comparison below from building the
    // list of active forms again and again.
    for (const auto& project : projects) {
        keyed.emplace_back(project, project->activeBugForms().size());
    }
    // Take ID 5 with status 1 and 2 forms, ID 4 with status 1 and 3 forms, and ID 9 without a
    // status. The order becomes 9, 4, 5: the missing status comes first, then more forms beat
    // fewer. The identifier decides only when status and count are equal.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const auto statusA = a.first->status();
        const auto statusB = b.first->status();
        if (statusA != statusB) {
            return statusA < statusB;
        }
        if (a.second != b.second) {
            return a.second > b.second;
        }
        return a.first->ID() > b.first->ID();
    });
    projects.clear();
    for (auto& [project, count] : keyed) {
        projects.push_back(std::move(project));
    }
}

// Builds a new button on each call and puts it in place of the old one, so code must not hold on
// to a compose button across updates.
void QVKProjectListViewController::setComposeButton(bool enabled) {
    auto compose = orvo::BarButtonItem::makeSystem(orvo::BarButtonItem::SystemItem::compose);
    std::weak_ptr<QVKProjectListViewController> weak = self();
    compose->setTargetAction(this, "createNewFeedback:", [weak](orvo::BarButtonItem& item) {
        if (auto list = weak.lock()) {
            // This pointer shares ownership with the bar button item but points at the tapped one.
            // Wrapping &item in a shared pointer of its own would create a second owner and delete
            // the button twice.
            list->createNewFeedback(
                std::shared_ptr<void>(list->navigationItem().rightBarButtonItem(), &item));
        }
    });
    compose->setEnabled(enabled);
    navigationItem().setRightBarButtonItem(compose);
}

void QVKProjectListViewController::updateFromStore() {
    auto projects = QVKData::sharedInstance()->projects();
    // No answer from the store is not the same as an empty one: here the earlier sections stay and
    // only the compose button is disabled, while an empty collection goes on below and clears the
    // list.
    if (!projects) {
        setComposeButton(false);
        return;
    }
    std::vector<std::shared_ptr<QVKProject>> sorted(projects->begin(), projects->end());
    sortProjects(sorted);
    sortedProjects_ = std::move(sorted);
    // One project able to start a form is enough; for an empty list any_of is false and the button
    // is disabled.
    setComposeButton(std::any_of(sortedProjects_.begin(), sortedProjects_.end(),
                                 [](const auto& project) { return project->canStartBugforms(); }));
    // Off screen the reload is left out, because viewWillAppear does it anyway. isViewLoaded is
    // asked first, so view() is not called before the view exists.
    if (isViewLoaded() && view()->window()) {
        reloadView();
    }
}

void QVKProjectListViewController::reloadView() {
    tableView()->reloadData();
}

// The outbox is the last of the mailboxes and the only one that can be hidden, so the other rows
// keep their index. With four mailboxes, an outbox count of 0 gives 3 rows and a count of 2 gives
// 4.
std::size_t QVKProjectListViewController::mailboxRowCount(
    const std::shared_ptr<QVKProject>& project) {
    const std::size_t all = inboxes_.size();
    return inboxes_.back()->unreadCountForProject(project) == 0 ? all - 1 : all;
}

// Decides only whether the row appears. A project can pass this test and still be unable to start
// a form; cellForRow then shows the row greyed out and without interaction.
bool QVKProjectListViewController::showsSendFeedbackRow(
    const std::shared_ptr<QVKProject>& project) {
    return !userDefault(kQVKHideSendFeedbackRowKey) && project->isActive() &&
           !project->activeBugForms().empty();
}

// With an empty outbox and the feedback row this is 3 + 1 = 4; with items in the outbox it is 4 +
// 1 = 5. The feedback row thus always has the index mailboxRowCount returns.
std::size_t QVKProjectListViewController::numberOfRowsInSection(orvo::TableView&,
                                                                std::size_t section) {
    const auto& project = sortedProjects_.at(section);
    return mailboxRowCount(project) + (showsSendFeedbackRow(project) ? 1 : 0);
}

std::shared_ptr<orvo::TableViewCell> QVKProjectListViewController::cellForRow(
    orvo::TableView& table, orvo::IndexPath indexPath) {
    const auto& project = sortedProjects_.at(indexPath.section);
    std::shared_ptr<orvo::TableViewCell> cell;
    if (indexPath.row < mailboxRowCount(project)) {
        const auto& inbox = inboxes_[indexPath.row];
        auto inboxCell =
            std::static_pointer_cast<QVKInboxCell>(table.dequeueReusableCell(kInboxCell));
        inboxCell->textLabel()->setText(QVKTexts::utf16(inbox->displayText()));
        inboxCell->setIcon(inbox->icon());
        const auto count = inbox->unreadCountForProject(project);
        // A count of 0 is written as empty text and not skipped, because a reused cell would
        // otherwise keep the number of its previous row.
        inboxCell->detailTextLabel()->setText(count ? QVKTexts::utf16(std::to_string(count))
                                                    : std::u16string());
        cell = inboxCell;
    } else {
        cell = table.dequeueReusableCell(kSendFeedbackCell);
        cell->textLabel()->setText(text("CREATE_FEEDBACK"));
        // The trait is added to those the cell already has; repeating this on a reused cell
        // changes nothing.
        cell->setAccessibilityTraits(cell->accessibilityTraits() | orvo::kAccessibilityTraitButton);
        // Style, colour and interaction are set in both cases, so a reused cell carries nothing
        // over from a project with a different answer.
        const bool canStart = project->canStartBugforms();
        cell->setSelectionStyle(canStart ? orvo::TableViewCellSelectionStyle::blue
                                         : orvo::TableViewCellSelectionStyle::none);
        cell->textLabel()->setTextColor(canStart ? MQVKConstants::tintColor() : kLightGray);
        cell->setUserInteractionEnabled(canStart);
    }
    cell->setTintColor(MQVKConstants::tintColor());
    cell->layoutIfNeeded();
    return cell;
}

std::optional<std::u16string> QVKProjectListViewController::titleForHeader(orvo::TableView&,
                                                                           std::size_t section) {
    const auto& project = sortedProjects_.at(section);
    return showsFormsCount_ ? projectNameWithFormCountForProject(project)
                            : QVKTexts::utf16(project->name().value_or(""));
}

// Writes the header text again just before display, taken from titleForHeader so that both always
// agree.
void QVKProjectListViewController::willDisplayHeader(orvo::TableView& table,
                                                     orvo::TableViewHeaderFooterView& view,
                                                     std::size_t section) {
    view.textLabel()->setText(titleForHeader(table, section).value_or(u""));
}

std::optional<std::u16string> QVKProjectListViewController::titleForFooter(orvo::TableView&,
                                                                           std::size_t section) {
    const auto& project = sortedProjects_.at(section);
    // Tested before the forms, so an inactive project that also has no forms is explained as
    // closed. An active project with forms gets no footer.
    if (!project->isActive()) {
        return text("PROJECT_CLOSED_EXPLAIN");
    }
    if (project->activeBugForms().empty()) {
        return text("NO_BUGFORMS_EXPLAIN");
    }
    return std::nullopt;
}

void QVKProjectListViewController::didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) {
    const auto& project = sortedProjects_.at(indexPath.section);
    auto cell = table.cellForRow(indexPath);
    // The first index after the mailbox rows is the feedback row. Its project is already known, so
    // the project sheet is skipped and only the form may still be asked for. For a mailbox row the
    // selection is left in place, because prepareInboxItems reads it.
    if (indexPath.row >= mailboxRowCount(project)) {
        beginBugForProject(project, cell);
        return;
    }
    perform(kInboxItemsPresentation, cell);  // the mailbox cells' own transition
}

// Appends two counts to the name, for example "Name \rBug Forms (2), Form Responses (5)". The
// query filters by project alone, not by whether a form is active, so the first number can differ
// from the size of activeBugForms. Without a store context both counts are 0.
std::u16string QVKProjectListViewController::projectNameWithFormCountForProject(
    const std::shared_ptr<QVKProject>& project) {
    using orvo::store::key;
    auto context = project->context();
    auto count = [&](const char* entity) -> std::size_t {
        if (!context) {
            return 0;
        }
        return context->count(orvo::store::FetchRequest(entity, key("project") == project))
            .valueOr(0);
    };
    const std::string title = project->name().value_or("") + " \rBug Forms (" +
                              std::to_string(count("BugForm")) + "), Form Responses (" +
                              std::to_string(count("FormResponse")) + ")";
    return QVKTexts::utf16(title);
}
