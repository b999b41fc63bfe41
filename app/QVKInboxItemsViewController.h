// QVKInboxItemsViewController: the items of one mailbox (drafts, the combined inbox, submitted,
// the outbox) of one project in the master pane, newest first (by "mailboxSortDate", then "ID").
//
// It reloads when an upload's stage changes (at once, also while editing) and when local data
// changes, unless the participant is editing or network activity is running: that reload is
// owed (needsUpdate) until editing ends, the list appears again, the stage changes, or, in the
// drafts, the burst of network activity ends. Drafts can be deleted one by one (swipe "Delete")
// or several at once (edit, select, trash); outbox items can be stopped (swipe "Stop", or select
// and stop): a stopped item's upload is cancelled before the response is deleted. A deletion the
// portal refuses brings the row back and tells the participant. A tap on an outbox item resumes
// its upload (stages 0, 1, 3; further taps wait for that resume to end) or opens a refused
// submission in the editor (stage 5); other kinds open the item in the detail pane.
//
// Threads: main queue; observers are registered on the main queue and the data manager's
// completions hop to it.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/QVKTableViewControler.h"
#include "model/entities/QVKFormResponse.h"
#include "model/entities/QVKProject.h"
#include "model/mailboxes/QVKInbox.h"
#include "platform/notify/ObserverToken.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/Segue.h"
#include "platform/ui/SplitViewController.h"

class QVKInboxItemsViewController : public QVKTableViewControler, public orvo::SegueHandler {
public:
    QVKInboxItemsViewController();
    ~QVKInboxItemsViewController() override;

    const std::shared_ptr<QVKInbox>& inbox() const { return inbox_; }
    void setInbox(std::shared_ptr<QVKInbox> inbox) { inbox_ = std::move(inbox); }
    const std::shared_ptr<QVKProject>& project() const { return project_; }
    void setProject(std::shared_ptr<QVKProject> project) { project_ = std::move(project); }
    const QVKMailboxItems& sortedInboxItems() const { return sortedInboxItems_; }
    const std::vector<orvo::store::SortDescriptor>& sortDescriptors() const {
        return sortDescriptors_;
    }
    const std::shared_ptr<orvo::BarButtonItem>& destructiveBarButtonItem() const {
        return destructiveBarButtonItem_;
    }
    bool needsUpdate() const { return needsUpdate_; }
    const std::optional<orvo::IndexPath>& currDetailIndexPath() const {
        return currDetailIndexPath_;
    }
    bool isResuming(const std::shared_ptr<QVKMailboxContent>& item) const {
        return resumingOutboxItems_.count(item) != 0;
    }

    void reloadView() override;
    void destroyItemAtIndexPath(orvo::IndexPath indexPath);
    void destroySelectedItems();
    void destroyFormResponse(const std::shared_ptr<QVKFormResponse>& formResponse);

    // Table answers.
    std::size_t numberOfSections(orvo::TableView&) override { return 1; }
    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override;
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView& table,
                                                    orvo::IndexPath indexPath) override;
    bool canEditRow(orvo::TableView&, orvo::IndexPath) override;
    orvo::TableViewCellEditingStyle editingStyleForRow(orvo::TableView&, orvo::IndexPath) override;
    void commitEditingStyle(orvo::TableView&, orvo::TableViewCellEditingStyle,
                            orvo::IndexPath) override {}
    std::optional<std::vector<orvo::SwipeAction>> trailingSwipeActions(
        orvo::TableView&, orvo::IndexPath indexPath) override;
    void didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;
    void didDeselectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;

    void setEditing(bool editing, bool animated) override;
    void viewWillAppear(bool animated) override;
    void prepareForSegue(const orvo::Segue& segue) override;

protected:
    void viewDidLoad() override;

private:
    bool isDrafts() const;
    bool isOutbox() const;
    std::shared_ptr<QVKInboxItemsViewController> self();
    void localDataDidChange();
    void selectOutboxItem(const std::shared_ptr<QVKMailboxContent>& item);
    void updateDestructiveItem();
    std::shared_ptr<orvo::SplitViewController> splitView() const;
    // When both panes show, the detail becomes the empty pane.
    void emptyDetailPane();
    void deleteFailed();

    std::shared_ptr<QVKInbox> inbox_;
    std::shared_ptr<QVKProject> project_;
    std::vector<orvo::ObserverToken> qvkDataObservers_;
    orvo::ObserverToken defaultCenterObserver_;
    QVKMailboxItems sortedInboxItems_;
    std::vector<orvo::store::SortDescriptor> sortDescriptors_;
    std::shared_ptr<orvo::BarButtonItem> destructiveBarButtonItem_;
    bool needsUpdate_ = false;
    std::optional<orvo::IndexPath> currDetailIndexPath_;
    std::set<std::shared_ptr<QVKMailboxContent>> resumingOutboxItems_;
};
