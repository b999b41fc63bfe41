// QVKBugFormSplitViewDelegate: the bug-form stack's split-view delegate. Collapsed to one
// column, the stack drops its secondary screen; collapsing and expanding both keep the split
// view's first screen as the primary. Main queue.
#pragma once

#include <memory>

#include "platform/ui/SplitViewController.h"

class QVKBugFormSplitViewDelegate : public orvo::SplitViewControllerDelegate {
public:
    bool collapseSecondaryOntoPrimary(
        orvo::SplitViewController& split, const std::shared_ptr<orvo::ViewController>& secondary,
        const std::shared_ptr<orvo::ViewController>& primary) override;
    std::shared_ptr<orvo::ViewController> primaryForExpanding(
        orvo::SplitViewController& split) override;
};
