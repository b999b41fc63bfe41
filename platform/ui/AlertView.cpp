#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/dispatch/Queue.h"

namespace orvo {

namespace {

std::vector<std::shared_ptr<AlertView>>& registry() {
    static auto* alerts = new std::vector<std::shared_ptr<AlertView>>;
    return *alerts;
}

}  // namespace

std::shared_ptr<AlertView> AlertView::make(std::u16string title, std::u16string message,
                                           const std::shared_ptr<AlertViewDelegate>& delegate,
                                           std::optional<std::u16string> cancelButtonTitle,
                                           std::vector<std::u16string> otherButtonTitles) {
    auto alert = std::make_shared<AlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = delegate;
    if (cancelButtonTitle) {
        alert->cancelButtonIndex_ = alert->addButton(std::move(*cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles) {
        alert->addButton(std::move(other));
    }
    return alert;
}

std::int64_t AlertView::addButton(std::u16string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

std::optional<std::u16string> AlertView::buttonTitle(std::int64_t index) const {
    if (index < 0 || index >= numberOfButtons()) {
        return std::nullopt;
    }
    return buttons_[static_cast<std::size_t>(index)];
}

void AlertView::show() {
    if (!isVisible()) {
        registry().push_back(shared_from_this());
    }
}

bool AlertView::isVisible() const {
    const auto& alerts = registry();
    return std::any_of(alerts.begin(), alerts.end(),
                       [this](const auto& a) { return a.get() == this; });
}

void AlertView::dismiss(std::int64_t buttonIndex, bool /*animated*/) {
    auto self = shared_from_this();
    auto& alerts = registry();
    auto it = std::find(alerts.begin(), alerts.end(), self);
    if (it == alerts.end()) {
        return;
    }
    if (auto delegate = this->delegate()) {
        delegate->alertViewWillDismiss(*this, buttonIndex);
    }
    std::erase(alerts, self);
    Queue::main()->async([self, buttonIndex] {
        if (auto delegate = self->delegate()) {
            delegate->alertViewDidDismiss(*self, buttonIndex);
        }
    });
}

bool AlertView::tapButtonByPerson(std::int64_t buttonIndex) {
    if (!isVisible() || !buttonTitle(buttonIndex)) {
        return false;
    }
    auto self = shared_from_this();
    if (auto delegate = this->delegate()) {
        delegate->alertViewClickedButton(*this, buttonIndex);
    }
    dismiss(buttonIndex, true);
    return true;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return registry();
}

void AlertView::resetForTesting() {
    registry().clear();
}

}  // namespace orvo
