// QVKLoginFlowViewController: the navigation stack of the login screen, presented by the root
// (QVKRootSplitViewController) with the start-up options still to act on (pendingUI: 2 the legal
// terms first, 4 stay on the login screen). Each time it has appeared it shows the legal terms
// (once), stays for the login screen, or closes itself by the unwind "QVKUnwindLoginFlow".
// Portrait orientations only. Threads: main queue.
#pragma once

#include <cstdint>

#include "platform/ui/NavigationController.h"

class QVKLoginFlowViewController : public orvo::NavigationController {
public:
    std::uint64_t pendingUI() const { return pendingUI_; }
    void setPendingUI(std::uint64_t pendingUI) { pendingUI_ = pendingUI; }

    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return 6; }

private:
    std::uint64_t pendingUI_ = 0;
};
