// QVKProjectListViewController: the master pane's root, the participant's projects: one section
// per project of the current user with its mailboxes (all items, drafts, submitted, and the
// outbox while it holds items of the project) and, for an active project with forms, a row that
// starts a new report; a compose button starts one too, asking for the project and the form only
// when there is a real choice. A white cover with a spinner hides the table until the projects
// are known (shown at load without projects and after each log-out, taken down by the next data
// change). It follows the data manager's notifications, delivered on the main queue and holding
// the list weakly, and hands the chosen form to the bug-form editor ("QVKBugFormPresentation")
// and the chosen mailbox to the mailbox list ("QVKInboxItemsPresentation").
//
// Errors: a transition the layout lacks is logged ("%@ was not performed: %@") and nothing else
// happens; a count that fails in the header with counts shows what the store answered (0).
// Main queue only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/QVKTableViewControler.h"
#include "model/entities/QVKBugForm.h"
#include "model/entities/QVKProject.h"
#include "model/mailboxes/QVKInbox.h"
#include "platform/notify/ObserverToken.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/Segue.h"

namespace orvo {
class AlertController;
class NavigationController;
}  // namespace orvo

class QVKProjectListViewController : public QVKTableViewControler, public orvo::SegueHandler {
public:
    static constexpr const char* kInboxCell = "InboxCell";
    static constexpr const char* kSendFeedbackCell = "SendFeedbackCell";
    static constexpr const char* kInboxItemsPresentation = "QVKInboxItemsPresentation";
    static constexpr const char* kBugFormPresentation = "QVKBugFormPresentation";
    static constexpr const char* kSettingsPresentation = "QVKSettingsPresentation";

    QVKProjectListViewController();

    const std::shared_ptr<orvo::ViewController>& detailViewController() const {
        return detailViewController_;
    }
    const std::vector<std::shared_ptr<QVKInbox>>& inboxes() const { return inboxes_; }
    const std::vector<std::shared_ptr<QVKProject>>& sortedProjects() const {
        return sortedProjects_;
    }
    const std::vector<orvo::store::SortDescriptor>& projectSortDescriptors() const {
        return projectSortDescriptors_;
    }
    std::shared_ptr<orvo::View> loadingView() const { return loadingView_.lock(); }
    bool showsFormsCount() const { return showsFormsCount_; }
    const std::shared_ptr<QVKBugForm>& pendingBugForm() const { return pendingBugForm_; }
    // 320 by 600 points on a tablet, none on a phone.
    orvo::Size preferredContentSize() const { return preferredContentSize_; }

    void updateFromStore();
    void reloadView() override;
    void showLoadingView();
    void hideLoadingView();

    // The new-report choice: the compose button's action and its steps.
    void createNewFeedback(const std::shared_ptr<void>& sender);
    void beginBugformProjects(const std::vector<std::shared_ptr<QVKProject>>& projects,
                              const std::shared_ptr<void>& sender);
    void beginBugForProject(const std::shared_ptr<QVKProject>& project,
                            const std::shared_ptr<void>& sender);
    void displayPickerForBugForms(const std::vector<std::shared_ptr<QVKBugForm>>& forms,
                                  const std::shared_ptr<void>& sender);
    // The right-hand fifth of the navigation bar, where the compose button sits.
    orvo::Rect rectForPopover();
    std::u16string projectNameWithFormCountForProject(const std::shared_ptr<QVKProject>& project);
    void showSettings();
    void showNoProjects() {}
    void didReceiveMemoryWarning();

    // Table answers.
    std::size_t numberOfSections(orvo::TableView&) override { return sortedProjects_.size(); }
    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t section) override;
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView& table,
                                                    orvo::IndexPath indexPath) override;
    std::optional<std::u16string> titleForHeader(orvo::TableView&, std::size_t section) override;
    std::optional<std::u16string> titleForFooter(orvo::TableView&, std::size_t section) override;
    void willDisplayHeader(orvo::TableView&, orvo::TableViewHeaderFooterView& view,
                           std::size_t section) override;
    bool canEditRow(orvo::TableView&, orvo::IndexPath) override { return false; }
    void didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;

    void viewWillAppear(bool animated) override;
    void prepareForSegue(const orvo::Segue& segue) override;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVKProjectListViewController> self();
    std::shared_ptr<orvo::NavigationController> navigation();
    void findDetailViewController();
    // The mailbox rows of the project: four, or three while its outbox is empty.
    std::size_t mailboxRowCount(const std::shared_ptr<QVKProject>& project);
    bool showsSendFeedbackRow(const std::shared_ptr<QVKProject>& project);
    void sortProjects(std::vector<std::shared_ptr<QVKProject>>& projects) const;
    void setComposeButton(bool enabled);
    void observeData();
    void presentSheet(const std::shared_ptr<orvo::AlertController>& sheet);
    void perform(const std::string& identifier, const std::shared_ptr<void>& sender);
    void prepareInboxItems(const orvo::Segue& segue);
    void prepareBugForm(const orvo::Segue& segue);

    std::shared_ptr<orvo::ViewController> detailViewController_;
    std::vector<std::shared_ptr<QVKInbox>> inboxes_;
    std::vector<std::shared_ptr<QVKProject>> sortedProjects_;
    std::vector<orvo::store::SortDescriptor> projectSortDescriptors_;
    std::weak_ptr<orvo::View> loadingView_;
    bool showsFormsCount_ = false;
    std::vector<orvo::ObserverToken> qvkDataObservers_;
    orvo::ObserverToken memoryWarningObserver_;
    std::shared_ptr<QVKBugForm> pendingBugForm_;
    orvo::Size preferredContentSize_;
};
