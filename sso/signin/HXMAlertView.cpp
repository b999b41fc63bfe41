/*
 * Builds two-button alerts and announces opacity changes to a delegate before passing them to the
 * platform's alert.
 */
#include "sso/signin/HXMAlertView.h"

std::shared_ptr<HXMAlertView> HXMAlertView::make(std::u16string title, std::u16string message,
                                                 const std::shared_ptr<orvo::AlertViewDelegate>& d,
                                                 std::u16string cancelTitle,
                                                 std::u16string otherTitle) {
    auto alert = std::make_shared<HXMAlertView>();
    alert->setTitle(std::move(title));
    alert->setMessage(std::move(message));
    alert->setDelegate(d);
    // The cancel button must be added first to get index 0.
    alert->setCancelButtonIndex(alert->addButton(std::move(cancelTitle)));
    alert->addButton(std::move(otherTitle));
    return alert;
}

void HXMAlertView::setAlpha(double alpha) {
    if (alpha != this->alpha()) {
        // The delegate is told before the base class is called, so it still sees the old opacity.
        // Going from 0.3 to 0.7 also counts as becoming visible; only exactly 0 means invisible.
        if (auto delegate = hxmAlertViewDelegate()) {
            alpha == 0.0 ? delegate->hxmAlertViewWillBecomeInvisible()
                         : delegate->hxmAlertViewWillBecomeVisible();
        }
    }
    orvo::AlertView::setAlpha(alpha);
}
