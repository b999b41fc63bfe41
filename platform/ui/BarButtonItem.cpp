/*
 * Builds bar items and runs their action. Both factories go through the ordinary constructor and
 * then fill in the one field it does not take, the system item or the image.
 */
#include "platform/ui/BarButtonItem.h"

namespace orvo {

namespace {

// The system's items that show a word rather than a symbol.
std::u16string systemTitle(BarButtonItem::SystemItem item) {
    switch (item) {
        case BarButtonItem::SystemItem::done:
            return u"Done";
        case BarButtonItem::SystemItem::cancel:
            return u"Cancel";
        case BarButtonItem::SystemItem::edit:
            return u"Edit";
        case BarButtonItem::SystemItem::save:
            return u"Save";
        // Symbol items such as trash, and none, get an empty title; systemItem() tells them apart.
        default:
            return {};
    }
}

}  // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::makeSystem(SystemItem item) {
    // Items that confirm get the done style: save becomes "Save" with Style::done, cancel becomes
    // "Cancel" with Style::bordered.
    const bool strong = item == SystemItem::done || item == SystemItem::save;
    auto made =
        std::make_shared<BarButtonItem>(systemTitle(item), strong ? Style::done : Style::bordered);
    made->systemItem_ = item;
    return made;
}

std::shared_ptr<BarButtonItem> BarButtonItem::makeImage(std::shared_ptr<Image> image, Style style) {
    auto made = std::make_shared<BarButtonItem>(std::u16string{}, style);
    made->image_ = std::move(image);
    return made;
}

void BarButtonItem::setTargetAction(const void* target, std::string actionName, Action action) {
    target_ = target;
    actionName_ = std::move(actionName);
    action_ = std::move(action);
}

void BarButtonItem::sendAction() {
    if (action_) {
        // Without the copy, an action that calls setTargetAction() would destroy the closure while
        // it runs.
        Action action = action_;  // the action may rewire the item
        action(*this);
    }
}

}  // namespace orvo
