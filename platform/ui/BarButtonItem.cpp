#include "platform/ui/BarButtonItem.h"

namespace orvo {

void BarButtonItem::setTargetAction(const void* target, std::string actionName, Action action) {
    target_ = target;
    actionName_ = std::move(actionName);
    action_ = std::move(action);
}

void BarButtonItem::sendAction() {
    if (action_) {
        Action action = action_;  // the action may rewire the item
        action(*this);
    }
}

}  // namespace orvo
