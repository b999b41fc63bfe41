// QVKLoginFlowViewController: the navigation stack of the login screen, presented by the root
// (QVKRootSplitViewController) with the start-up options still to act on (pendingUI: 2 the legal
// terms first, 4 stay on the login screen). Each time it has appeared it shows the legal terms
// (once), stays for the login screen, or closes itself by the unwind "QVKUnwindLoginFlow".
// Portrait orientations only. Threads: main queue.
#pragma once

#include "platform/ui/NavigationController.h"
#include "sync/QVKLoginManager.h"

class QVKLoginFlowViewController : public orvo::NavigationController {
public:
    QVKStartupOptions pendingUI() const { return pendingUI_; }
    void setPendingUI(QVKStartupOptions pendingUI) { pendingUI_ = pendingUI; }

    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return 6; }

private:
    QVKStartupOptions pendingUI_ = QVKStartupOptions::none;
};
