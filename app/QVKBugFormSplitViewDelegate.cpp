/*
 * Answers the split view twice: true on collapse drops the secondary screen, and expanding returns
 * the first child, or null when there is none.
 */
#include "app/QVKBugFormSplitViewDelegate.h"

bool QVKBugFormSplitViewDelegate::collapseSecondaryOntoPrimary(
    orvo::SplitViewController&, const std::shared_ptr<orvo::ViewController>&,
    const std::shared_ptr<orvo::ViewController>&) {
    return true;
}

std::shared_ptr<orvo::ViewController> QVKBugFormSplitViewDelegate::primaryForExpanding(
    orvo::SplitViewController& split) {
    const auto& children = split.viewControllers();
    return children.empty() ? nullptr : children.front();
}
