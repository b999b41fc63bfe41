/*
 * Performs at most one segue for each appearance, chosen from pendingUI_; with only the
 * loginScreen bit left, nothing is performed and the stack stays.
 */
#include "app/QVKLoginFlowViewController.h"

#include "model/support/QVKLog.h"
#include "platform/ui/Storyboard.h"

void QVKLoginFlowViewController::viewDidAppear(bool animated) {
    NavigationController::viewDidAppear(animated);
    auto self = shared_from_this();
    if (has(pendingUI_, QVKStartupOptions::legalTerms)) {
        auto shown = orvo::Storyboard::performSegue(self, "QVKStartupLicensePresentation", self);
        if (!shown) {
            QVK_LOG_ERROR("the legal terms were not shown: %@", shown.error());
        }
        // Cleared even when the segue failed, so the terms are tried once and the next appearance
        // moves on.
        pendingUI_ &= ~QVKStartupOptions::legalTerms;
    } else if (!has(pendingUI_, QVKStartupOptions::loginScreen)) {
        auto closed = orvo::Storyboard::performSegue(self, "QVKUnwindLoginFlow", self);
        if (!closed) {
            QVK_LOG_ERROR("the login flow did not close: %@", closed.error());
        }
    }
}
