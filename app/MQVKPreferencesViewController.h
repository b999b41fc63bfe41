// MQVKPreferencesViewController: the participant's preferences, shown from the project list:
// the app's name, version and build in the table's footer, signing out (with a warning while
// submissions are being sent, which are cancelled first) and resetting the stored agreements
// (the privacy notice's suppression and the accepted legal terms). Rows: "Sign Out" (section 0)
// and the reset row (section 1, reuse identifier "QVKResetWarningsCell"), grey while there is
// nothing to reset. The table reloads its data when the text size or the screen's size changes.
// Main queue.
#pragma once

#include <memory>

#include "platform/notify/ObserverToken.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"

class MQVKPreferencesViewController : public orvo::TableViewController {
public:
    static constexpr const char* kResetWarningsCell = "QVKResetWarningsCell";
    static constexpr const char* kSignOutCell = "QVKSignOutCell";

    MQVKPreferencesViewController() : orvo::TableViewController(orvo::TableViewStyle::grouped) {}

    const std::shared_ptr<orvo::TableViewCell>& resetWarningsCell() const { return resetCell_; }
    const std::shared_ptr<orvo::Label>& versionLabel() const { return versionLabel_; }

    void updateFooter();
    void didTapDone();
    // Cancels the uploads of submission stages 1 to 3 after a warning, waits until each is
    // cancelled, then logs out and closes.
    void didTapSignOut();
    void didResetWarnings();
    static bool isWarningsOn();
    void resetWarnings();

    std::size_t numberOfSections(orvo::TableView&) override { return 2; }
    std::size_t numberOfRowsInSection(orvo::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<orvo::TableViewCell> cellForRow(orvo::TableView&, orvo::IndexPath) override;
    std::optional<std::u16string> titleForFooter(orvo::TableView&, std::size_t section) override;
    void didSelectRow(orvo::TableView& table, orvo::IndexPath indexPath) override;
    void viewWillTransitionToSize(orvo::Size size) override;

protected:
    void viewDidLoad() override;

private:
    void showAlert(const std::string& titleKey, const std::string& messageKey,
                   std::vector<orvo::AlertAction> actions);
    void signOutCancellingUploads();
    void logOutAndClose();
    void colourResetRow();

    std::shared_ptr<orvo::TableViewCell> signOutCell_;
    std::shared_ptr<orvo::TableViewCell> resetCell_;
    std::shared_ptr<orvo::Label> versionLabel_;
    orvo::ObserverToken textSizeChanges_;
};
