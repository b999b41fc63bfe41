/*
 * Lists one mailbox's items for one project, opens them in the detail pane and deletes or stops
 * unfinished responses. reloadView() refills sortedInboxItems_, which the row callbacks index, so
 * list and table must change together. Data changes reload at once or, during editing or network
 * activity, set needsUpdate_ for a later reload. A deletion takes the row away first and then asks
 * QVKData; a failure reloads the list.
 */
#include "app/QVKInboxItemsViewController.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/MQVKDetailViewController.h"
#include "app/QVKInboxItemCell.h"
#include "app/QVKMailboxDateFormatters.h"
#include "app/QVKOutboxItemCell.h"
#include "app/QVKTexts.h"
#include "model/entities/QVKAnnouncement.h"
#include "model/support/QVKLog.h"
#include "model/support/QVKSharedConstants.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Utf16.h"
#include "sync/QVKData.h"
#include "sync/QVKNetworkActivityIndicator.h"

namespace {

constexpr const char* kDetailTransition = "QVKItemDetailPresentation";
// These are compared with the mailbox's type. A mailbox of another type offers neither row editing
// nor swipe actions.
constexpr std::int64_t kDrafts = 0;
constexpr std::int64_t kOutbox = 3;

// Gives null for items that are not form responses and for completed ones, so both ways of
// deleting leave those alone.
std::shared_ptr<QVKFormResponse> openResponse(const std::shared_ptr<QVKMailboxContent>& item) {
    auto response = std::dynamic_pointer_cast<QVKFormResponse>(item);
    return response && !response->isCompleted() ? response : nullptr;
}

}  // namespace

QVKInboxItemsViewController::QVKInboxItemsViewController()
    : sortDescriptors_{{"mailboxSortDate", false}, {"ID", false}} {}

QVKInboxItemsViewController::~QVKInboxItemsViewController() = default;

// Works only while a shared pointer owns the controller, so it can't be used in the constructor.
std::shared_ptr<QVKInboxItemsViewController> QVKInboxItemsViewController::self() {
    return std::static_pointer_cast<QVKInboxItemsViewController>(shared_from_this());
}

bool QVKInboxItemsViewController::isDrafts() const {
    return inbox_ && inbox_->type() == kDrafts;
}

bool QVKInboxItemsViewController::isOutbox() const {
    return inbox_ && inbox_->type() == kOutbox;
}

void QVKInboxItemsViewController::viewDidLoad() {
    QVKTableViewControler::viewDidLoad();
    auto table = tableView();
    table->setEstimatedRowHeight(60);
    table->setRowHeight(orvo::kTableViewAutomaticDimension);
    table->setAllowsMultipleSelectionDuringEditing(true);
    // cellForRow() asks for these identifiers, and its outbox branch depends on the second one
    // producing a QVKOutboxItemCell.
    table->registerCell(kQVKMailboxItemCellIdentifier, [](const std::string& identifier) {
        return QVKInboxItemCell::makePrototype(identifier);
    });
    table->registerCell(kQVKOutboxItemCellIdentifier, [](const std::string& identifier) {
        return QVKInboxItemCell::makePrototype<QVKOutboxItemCell>(identifier);
    });

    // Old tokens are dropped first, so running this again does not pile up a second set.
    qvkDataObservers_.clear();
    std::weak_ptr<QVKInboxItemsViewController> weak = self();
    const auto& main = orvo::Queue::main();
    // The mailbox type is read once here, so inbox_ must be set before the view loads; otherwise a
    // drafts list would not get this observer. It picks up changes that localDataDidChange() put
    // off during network activity.
    if (isDrafts()) {
        defaultCenterObserver_ = orvo::NotificationCenter::defaultCenter()->addObserver(
            QVKNetworkActivityBurstDidEnd, nullptr, main, [weak](const orvo::Notification&) {
                if (auto list = weak.lock(); list && list->needsUpdate_) {
                    list->reloadView();
                }
            });
    }
    const auto& centre = QVKData::sharedInstance()->notificationCenter();
    qvkDataObservers_.push_back(centre->addObserver(QVKFormResponseUploadStatusChangeNotification,
                                                    nullptr, main,
                                                    [weak](const orvo::Notification&) {
                                                        if (auto list = weak.lock()) {
                                                            list->reloadView();
                                                        }
                                                    }));
    qvkDataObservers_.push_back(centre->addObserver(QVKLocalDataDidChangeNotification, nullptr,
                                                    main, [weak](const orvo::Notification&) {
                                                        if (auto list = weak.lock()) {
                                                            list->localDataDidChange();
                                                        }
                                                    }));
}

void QVKInboxItemsViewController::localDataDidChange() {
    // The change is only noted here. Leaving editing mode picks it up, and so does the end of a
    // network burst in the drafts list; otherwise it waits for the next reloadView(), such as the
    // one on appearing.
    if (isEditing() || QVKNetworkActivityIndicator::isActive()) {
        needsUpdate_ = true;
    } else {
        reloadView();
    }
}

void QVKInboxItemsViewController::reloadView() {
    // The list is replaced before reloadData(), because the table's callbacks read it. Without a
    // mailbox or a project it is empty, and so is the table.
    sortedInboxItems_ = inbox_ && project_
                            ? inbox_->inboxItemsForProject(project_, sortDescriptors_)
                            : QVKMailboxItems{};
    navigationItem().setTitle(orvo::toUtf16(inbox_ ? inbox_->displayText() : ""));
    tableView()->reloadData();
    // A full reload covers changes noted earlier, so nothing is left pending.
    needsUpdate_ = false;
}

void QVKInboxItemsViewController::viewWillAppear(bool animated) {
    QVKTableViewControler::viewWillAppear(animated);
    reloadView();
    if (isDrafts()) {
        navigationItem().setRightBarButtonItem(editButtonItem());
    }
    // The button is made anew on each appearance, since its symbol depends on the mailbox: trash
    // for drafts, stop otherwise. It has to exist before updateDestructiveItem() and
    // setToolbarItems() use it.
    destructiveBarButtonItem_ =
        orvo::BarButtonItem::makeSystem(isDrafts() ? orvo::BarButtonItem::SystemItem::trash
                                                   : orvo::BarButtonItem::SystemItem::stop);
    std::weak_ptr<QVKInboxItemsViewController> weak = self();
    destructiveBarButtonItem_->setTargetAction(
        this, "destroySelectedItems:", [weak](orvo::BarButtonItem&) {
            if (auto list = weak.lock()) {
                list->destroySelectedItems();
            }
        });
    updateDestructiveItem();
    setToolbarItems({destructiveBarButtonItem_});
    // The toolbar belongs to the surrounding navigation controller, so its visibility is set to
    // match this list's editing state. Under another kind of parent this step is skipped.
    if (auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(
            orvo::ContainerLinks::parentOf(*this))) {
        stack->setToolbarHidden(!isEditing(), true);
    }
}

void QVKInboxItemsViewController::setEditing(bool editing, bool animated) {
    QVKTableViewControler::setEditing(editing, animated);
    if (auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(
            orvo::ContainerLinks::parentOf(*this))) {
        stack->setToolbarHidden(!editing, true);
    }
    updateDestructiveItem();
    // Takes up a data change that arrived during editing.
    if (!editing && needsUpdate_) {
        reloadView();
    }
}

void QVKInboxItemsViewController::updateDestructiveItem() {
    // Editing can be switched before the first appearance has made the button, hence the null
    // test. The button is enabled only while at least one row is selected.
    if (destructiveBarButtonItem_) {
        destructiveBarButtonItem_->setEnabled(!tableView()->selectedRows().empty());
    }
}

std::size_t QVKInboxItemsViewController::numberOfRowsInSection(orvo::TableView&, std::size_t) {
    return sortedInboxItems_.size();
}

std::shared_ptr<orvo::TableViewCell> QVKInboxItemsViewController::cellForRow(
    orvo::TableView& table, orvo::IndexPath indexPath) {
    const auto cell = std::dynamic_pointer_cast<QVKInboxItemCell>(table.dequeueReusableCell(
        isOutbox() ? kQVKOutboxItemCellIdentifier : kQVKMailboxItemCellIdentifier));
    // A row past the end of the list returns the cell unfilled, so the item lookup below stays in
    // range.
    if (!cell || indexPath.row >= sortedInboxItems_.size()) {
        return cell;
    }
    const auto& item = sortedInboxItems_[indexPath.row];
    cell->titleLabel()->setText(orvo::toUtf16(item->itemTitle()));
    cell->unreadImageView()->setHidden(!item->unread());
    // An outbox cell is handed the response itself to observe, and its subtitle and date are not
    // set here. An item that is not a form response passes null.
    if (auto outbox = std::dynamic_pointer_cast<QVKOutboxItemCell>(cell)) {
        outbox->setObservedResponse(std::dynamic_pointer_cast<QVKFormResponse>(item));
    } else {
        cell->areaLabel()->setText(orvo::toUtf16(item->itemSubtitle()));
        // A missing date writes empty texts, which also clears what a reused cell showed before.
        // The short form is displayed and the long form goes to accessibility.
        const auto date = item->mailboxSortDate();
        cell->dateLabel()->setText(
            orvo::toUtf16(date ? QVKMailboxShortDateFormatter().string(*date) : ""));
        cell->dateLabel()->setAccessibilityLabel(
            orvo::toUtf16(date ? QVKMailboxLongDateFormatter().string(*date) : ""));
    }
    cell->layoutIfNeeded();
    return cell;
}

bool QVKInboxItemsViewController::canEditRow(orvo::TableView&, orvo::IndexPath) {
    // Outbox rows count as editable although their editing style is none; their action is the Stop
    // swipe.
    return isDrafts() || isOutbox();
}

orvo::TableViewCellEditingStyle QVKInboxItemsViewController::editingStyleForRow(orvo::TableView&,
                                                                                orvo::IndexPath) {
    return isDrafts() ? orvo::TableViewCellEditingStyle::remove
                      : orvo::TableViewCellEditingStyle::none;
}

std::optional<std::vector<orvo::SwipeAction>> QVKInboxItemsViewController::trailingSwipeActions(
    orvo::TableView&, orvo::IndexPath indexPath) {
    if (!isDrafts() && !isOutbox()) {
        return std::vector<orvo::SwipeAction>{};
    }
    std::weak_ptr<QVKInboxItemsViewController> weak = self();
    // The handler keeps the index path, not the item; destroyItemAtIndexPath() checks it against
    // the list when the action runs.
    auto handler = [weak, indexPath] {
        if (auto list = weak.lock()) {
            list->destroyItemAtIndexPath(indexPath);
        }
    };
    if (isDrafts()) {
        return std::vector<orvo::SwipeAction>{{orvo::SwipeAction::Style::destructive,
                                               orvo::toUtf16(QVKTexts::localized("Delete")),
                                               handler}};
    }
    return std::vector<orvo::SwipeAction>{{orvo::SwipeAction::Style::normal, u"Stop", handler}};
}

void QVKInboxItemsViewController::didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) {
    // While the table is being edited, a tap only changes the selection, so just the toolbar
    // button needs updating.
    if (table.isEditing()) {
        updateDestructiveItem();
        return;
    }
    if (indexPath.row >= sortedInboxItems_.size()) {
        return;
    }
    // Outbox items don't open in the detail pane. The row is deselected at once and the tap acts
    // on the item's submission stage instead.
    if (isOutbox()) {
        table.deselectRow(indexPath, true);
        selectOutboxItem(sortedInboxItems_[indexPath.row]);
        return;
    }
    // The row must still be selected at this point, because prepareForSegue() finds the item
    // through the table's selected row.
    auto shown = orvo::Storyboard::performSegue(shared_from_this(), kDetailTransition,
                                                table.cellForRow(indexPath));
    if (!shown) {
        QVK_LOG_ERROR("The item could not be shown: %@", shown.error());
    }
}

void QVKInboxItemsViewController::didDeselectRow(orvo::TableView& table, orvo::IndexPath) {
    if (table.isEditing()) {
        updateDestructiveItem();
    }
}

void QVKInboxItemsViewController::selectOutboxItem(const std::shared_ptr<QVKMailboxContent>& item) {
    auto response = std::dynamic_pointer_cast<QVKFormResponse>(item);
    // An item whose resume is still running ignores further taps, so one upload is not resumed
    // twice at the same time.
    if (!response || isResuming(item)) {
        return;
    }
    const std::uint64_t stage = response->localSubmissionStage();
    // Stages 0, 1 and 3 resume the upload and stage 5 reopens the response for feedback. Other
    // stages, such as 2 or 4, do nothing.
    if (stage == 0 || stage == 1 || stage == 3) {
        // Only a running resume holds the item; taps on other stages leave it free.
        resumingOutboxItems_.insert(item);
        std::weak_ptr<QVKInboxItemsViewController> weak = self();
        QVKData::sharedInstance()->resumeBackgroundUploadOfFormResponse(
            response, [weak, item](bool) {
                // The completion moves to the main queue before touching the set. It ignores the
                // result, so the item can be tapped again after a failure as well as after a
                // success.
                orvo::Queue::main()->async([weak, item] {
                    if (auto list = weak.lock()) {
                        list->resumingOutboxItems_.erase(item);
                    }
                });
            });
    } else if (stage == 5) {
        if (auto app = AppDelegate::shared()) {
            app->beginFeedbackWithFormResponse(response);
        }
    }
}

void QVKInboxItemsViewController::prepareForSegue(const orvo::Segue& segue) {
    if (segue.identifier != kDetailTransition) {
        return;
    }
    // The position is remembered beyond the segue: both ways of deleting compare it with the
    // removed rows to decide whether the detail pane must be emptied.
    currDetailIndexPath_ = tableView()->selectedRow();
    if (!currDetailIndexPath_ || currDetailIndexPath_->row >= sortedInboxItems_.size()) {
        return;
    }
    const auto& item = sortedInboxItems_[currDetailIndexPath_->row];
    auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(segue.destination);
    // The segue is expected to lead to a navigation controller with the detail controller at its
    // root. With any other destination the detail setup is skipped, but an announcement is still
    // marked read.
    auto detail =
        stack ? std::dynamic_pointer_cast<MQVKDetailViewController>(stack->rootViewController())
              : nullptr;
    if (detail) {
        detail->setDetailItem(std::dynamic_pointer_cast<QVKDetailMailboxContent>(item));
        if (auto split = splitView()) {
            detail->navigationItem().setLeftBarButtonItem(split->displayModeButtonItem());
        }
        detail->navigationItem().setLeftItemsSupplementBackButton(true);
    }
    auto announcement = std::dynamic_pointer_cast<QVKAnnouncement>(item);
    if (announcement && announcement->unread()) {
        QVKData::sharedInstance()->markAnnouncementRead(announcement,
                                                        [](const std::optional<orvo::Error>&) {});
    }
}

void QVKInboxItemsViewController::destroyItemAtIndexPath(orvo::IndexPath indexPath) {
    if (indexPath.row >= sortedInboxItems_.size()) {
        return;
    }
    if (auto response = openResponse(sortedInboxItems_[indexPath.row])) {
        // The item leaves the list before the table removes its row, because the table's row count
        // comes from this list and must match after the deletion.
        sortedInboxItems_.erase(sortedInboxItems_.begin() +
                                static_cast<std::ptrdiff_t>(indexPath.row));
        if (auto removed =
                tableView()->deleteRows({indexPath}, orvo::TableViewRowAnimation::automatic);
            !removed) {
            QVK_LOG_ERROR("The row could not be removed: %@", removed.error());
        }
        // The stored response goes last. If that fails, deleteFailed() reloads the list from the
        // mailbox.
        destroyFormResponse(response);
    }
    const std::size_t shownRow = currDetailIndexPath_ ? currDetailIndexPath_->row : 0;
    if (shownRow == indexPath.row) {
        emptyDetailPane();
    }
}

void QVKInboxItemsViewController::destroySelectedItems() {
    auto table = tableView();
    std::vector<orvo::IndexPath> paths;
    std::vector<std::shared_ptr<QVKFormResponse>> doomed;
    // Responses and paths are collected before anything is erased, since erasing shifts later
    // rows. With rows 0 and 2 selected, the item of row 2 sits at row 1 once row 0 is gone.
    for (const auto& path : table->selectedRows()) {
        auto response = path.row < sortedInboxItems_.size()
                            ? openResponse(sortedInboxItems_[path.row])
                            : nullptr;
        if (response) {
            doomed.push_back(response);
            paths.push_back(path);
        }
    }
    for (const auto& response : doomed) {
        // Erasing by pointer is unaffected by that shift. The paths keep the old row numbers,
        // which is what the single table update below needs, as the table still shows the old
        // rows.
        std::erase(sortedInboxItems_, std::static_pointer_cast<QVKMailboxContent>(response));
        destroyFormResponse(response);
    }
    if (auto removed = table->performBatchUpdates(
            [&] { (void)table->deleteRows(paths, orvo::TableViewRowAnimation::automatic); });
        !removed) {
        QVK_LOG_ERROR("The rows could not be removed: %@", removed.error());
    }
    if (currDetailIndexPath_ &&
        std::find(paths.begin(), paths.end(), *currDetailIndexPath_) != paths.end()) {
        emptyDetailPane();
    }
    // Leaving editing mode hides the toolbar and also runs any reload that was put off meanwhile.
    setEditing(false, true);
}

void QVKInboxItemsViewController::destroyFormResponse(
    const std::shared_ptr<QVKFormResponse>& formResponse) {
    std::weak_ptr<QVKInboxItemsViewController> weak = self();
    // The lambda holds the response strongly, so it stays alive through a cancellation that
    // finishes later, but holds the controller weakly, so a pending deletion doesn't keep the
    // screen alive.
    auto remove = [weak, formResponse] {
        QVKData::sharedInstance()->deleteFormResponse(
            formResponse, [weak](const std::optional<orvo::Error>& error) {
                // Success needs no work, as the row has already gone. Only an error returns to the
                // main queue to restore the list and show an alert.
                if (!error) {
                    return;
                }
                orvo::Queue::main()->async([weak] {
                    if (auto list = weak.lock()) {
                        list->deleteFailed();
                    }
                });
            });
    };
    // Only an outbox item with an upload task waits for the cancellation, whose callback then
    // queues the deletion on the main queue. Everything else is deleted directly.
    if (isOutbox() && formResponse->uploadTask()) {
        // Stopping an item ends its upload before the response goes.
        QVKData::sharedInstance()->cancelBackgroundUploadOfFormResponse(
            formResponse, [remove] { orvo::Queue::main()->async(remove); });
    } else {
        remove();
    }
}

void QVKInboxItemsViewController::deleteFailed() {
    // Rows were removed before the deletion was confirmed, so the list is read again to show what
    // the mailbox still holds.
    reloadView();
    if (auto app = AppDelegate::shared()) {
        app->showSimpleAlertWithErrorTitle(QVKTexts::localized("DELETE_FAILED_TITLE"),
                                           QVKTexts::localized("DELETE_FAILED_MESSAGE"));
    }
}

std::shared_ptr<orvo::SplitViewController> QVKInboxItemsViewController::splitView() const {
    // Climbs through the containers, since the split view may be several levels up, for example
    // above a navigation controller. Returns null when there is none.
    for (auto parent = orvo::ContainerLinks::parentOf(*this); parent;
         parent = orvo::ContainerLinks::parentOf(*parent)) {
        if (auto split = std::dynamic_pointer_cast<orvo::SplitViewController>(parent)) {
            return split;
        }
    }
    return nullptr;
}

void QVKInboxItemsViewController::emptyDetailPane() {
    auto split = splitView();
    auto layout = orvo::Storyboard::of(*this);
    // Index 1 is replaced below, so exactly two panes are required. With a single pane, or without
    // a storyboard, nothing changes.
    if (!split || split->viewControllers().size() != 2 || !layout) {
        return;
    }
    auto empty = layout->instantiate("QVKEmptyStack");
    if (!empty) {
        QVK_LOG_ERROR("The empty detail pane could not be made: %@", empty.error());
        return;
    }
    // The panes are copied, changed and set back as a whole, which keeps the first pane as it is.
    auto children = split->viewControllers();
    children[1] = *empty;
    split->setViewControllers(std::move(children));
}
