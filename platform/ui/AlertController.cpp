/*
 * Keeps an alert's actions in display order and runs the chosen one. Both choose() overloads end
 * in the same path: check the state, dismiss through the presenter, then call the handler from the
 * dismissal's completion.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>

namespace orvo {
namespace {

Error refusal(AlertController::ErrorCode code, const char* reason) {
    return Error{kAlertControllerErrorDomain, code, {{kLocalizedDescriptionKey, reason}}};
}

}  // namespace

Status AlertController::addAction(AlertAction action) {
    const auto isCancel = [](const AlertAction& a) {
        return a.style == AlertAction::Style::cancel;
    };
    if (isCancel(action) && std::any_of(actions_.begin(), actions_.end(), isCancel)) {
        return refusal(kSecondCancel, "an alert has at most one cancel action");
    }
    actions_.push_back(std::move(action));
    if (style_ == Style::actionSheet) {
        // Moves the cancel action to the end and keeps the others in order: Cancel, A, then B
        // added gives A, B, Cancel. Indices can therefore shift with each addition to a sheet.
        std::stable_partition(actions_.begin(), actions_.end(),
                              [&](const AlertAction& a) { return !isCancel(a); });
    }
    return {};
}

Status AlertController::choose(std::size_t index) {
    auto presenter = presentingViewController();
    if (!presenter || isInTransition()) {
        return refusal(kNotShown, "the alert is not on screen");
    }
    if (index >= actions_.size()) {
        return refusal(kNoSuchAction, "the alert has no such action");
    }
    // The completion holds its own copy of the handler and a strong reference to the alert, so
    // both outlast the dismissal.
    auto handler = actions_[index].handler;
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    return presenter->dismiss(true, [self, handler] {
        if (handler) {
            handler(*self);
        }
    });
}

// With duplicate titles the first match wins. An unknown title is refused before the check that
// the alert is on screen.
Status AlertController::choose(const std::string& actionTitle) {
    const auto found = std::find_if(actions_.begin(), actions_.end(),
                                    [&](const AlertAction& a) { return a.title == actionTitle; });
    if (found == actions_.end()) {
        return refusal(kNoSuchAction, "the alert has no such action");
    }
    return choose(static_cast<std::size_t>(found - actions_.begin()));
}

}  // namespace orvo
