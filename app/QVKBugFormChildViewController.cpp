/*
 * Leaves a child editor by popping it from its navigation stack, or by dismissing it when it is
 * the stack's root or has no stack.
 */
#include "app/QVKBugFormChildViewController.h"

#include "app/QVKPresentedScreen.h"
#include "platform/ui/ContainerLinks.h"
#include "platform/ui/NavigationController.h"

void QVKBugFormChildViewController::returnToEditor() {
    auto stack = std::dynamic_pointer_cast<orvo::NavigationController>(
        orvo::ContainerLinks::parentOf(*this));
    if (stack && stack->rootViewController() != shared_from_this()) {
        (void)stack->pop(true);  // pushed on the editor's stack
        return;
    }
    QVKPresentedScreen::dismiss(*this, true);
}
