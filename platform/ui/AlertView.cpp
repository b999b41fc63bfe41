/*
 * Builds an alert from button and field subviews, places them by hand and runs its life on screen.
 * The process-wide registry defines visibility: show() adds the alert to it, dismiss() removes it,
 * and isVisible() just looks there. A tap passes through the enabled check, the delegate's click
 * message and then dismiss(). Changes to buttons or fields lay the alert out again at once, while
 * title and message changes wait for the next layout.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/dispatch/Queue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/Window.h"

namespace orvo {

namespace {

constexpr double kTopPadding = 20;
constexpr double kLineHeight = 21;
constexpr double kFieldHeight = 31;
constexpr double kGapAboveButtons = 10;
constexpr double kButtonRowHeight = 44;

// Holds strong references, oldest first, so a shown alert lives on even when its creator lets go
// of it.
std::vector<std::shared_ptr<AlertView>>& registry() {
    static auto* alerts = new std::vector<std::shared_ptr<AlertView>>;
    return *alerts;
}

// Counts line breaks only, with no wrapping: empty text takes 0 lines, "a" takes 1 and "a\nb"
// takes 2.
double linesOf(const std::u16string& text) {
    return text.empty() ? 0 : 1 + static_cast<double>(std::count(text.begin(), text.end(), u'\n'));
}

}  // namespace

AlertView::AlertView() : View(Rect::make(0, 0, kWidth, 0)) {
    View::setAlpha(0);  // not on screen until shown
}

std::shared_ptr<AlertView> AlertView::make(std::u16string title, std::u16string message,
                                           const std::shared_ptr<AlertViewDelegate>& delegate,
                                           std::optional<std::u16string> cancelButtonTitle,
                                           std::vector<std::u16string> otherButtonTitles) {
    auto alert = std::make_shared<AlertView>();
    alert->title_ = std::move(title);
    alert->message_ = std::move(message);
    alert->delegate_ = delegate;
    if (cancelButtonTitle) {
        // Added before the others, so the cancel button gets index 0; without one the index stays
        // -1.
        alert->cancelButtonIndex_ = alert->addButton(std::move(*cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles) {
        alert->addButton(std::move(other));
    }
    alert->layout();
    return alert;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    for (const auto& field : fields_) {
        field->removeFromSuperview();
    }
    fields_.clear();
    style_ = style;
    // No field for the standard style, two for login and password, one for either single-input
    // style.
    int count = style == AlertViewStyle::standard                ? 0
                : style == AlertViewStyle::loginAndPasswordInput ? 2
                                                                 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<TextField>();
        field->setBorderStyle(BorderStyle::line);
        // The single field of the secure style, or the second field of the login style.
        bool secret = style == AlertViewStyle::secureTextInput || i == 1;
        field->setSecureTextEntry(secret);
        fields_.push_back(field);
        addSubview(field);
    }
    layout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(std::size_t index) const {
    return index < fields_.size() ? fields_[index] : nullptr;
}

std::int64_t AlertView::addButton(std::u16string title) {
    auto button = std::make_shared<Button>();
    button->setTitle(std::move(title));
    // Taken before the button is appended, so the count is the new button's index.
    std::int64_t index = numberOfButtons();
    buttons_.push_back(button);
    addSubview(button);
    layout();
    return index;
}

std::optional<std::u16string> AlertView::buttonTitle(std::int64_t index) const {
    auto button = buttonAtIndex(index);
    return button ? std::optional(button->title()) : std::nullopt;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(std::int64_t index) const {
    if (index < 0 || index >= numberOfButtons()) {
        return nullptr;
    }
    return buttons_[static_cast<std::size_t>(index)];
}

// Skips the cancel button wherever it is: with cancel at 0 the answer is 1, with no cancel button
// it is 0, and with only a cancel button it is -1.
std::int64_t AlertView::firstOtherButtonIndex() const {
    for (std::int64_t i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelButtonIndex_) {
            return i;
        }
    }
    return -1;
}

// Not a plain query: it also writes the answer to the button. The delegate is asked only about the
// first other button; every other existing button, and any button without a delegate, counts as
// enabled.
bool AlertView::isButtonEnabled(std::int64_t index) {
    if (!buttonAtIndex(index)) {
        return false;
    }
    auto delegate = this->delegate();
    bool enabled = index != firstOtherButtonIndex() || !delegate ||
                   delegate->alertViewShouldEnableFirstOtherButton(*this);
    buttonAtIndex(index)->setEnabled(enabled);
    return enabled;
}

void AlertView::show() {
    if (isVisible()) {
        return;
    }
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // Picks up title or message changes made since the last layout, and must come before centring
    // because it sets the height.
    layout();
    auto window = Application::shared().keyWindow();
    Rect area = window ? window->bounds() : Screen::main().bounds();
    setCenter(area.center());
    if (window) {
        window->addSubview(self);  // still transparent: fields can take the focus before it shows
    }
    // Registered before the delegate hears of it, so isVisible() is already true inside
    // willPresentAlertView().
    registry().push_back(self);
    if (auto delegate = this->delegate()) {
        delegate->willPresentAlertView(*this);
    }
    setAlpha(1);
    // Sets the first other button's initial state; with no such button the index is -1 and nothing
    // happens.
    isButtonEnabled(firstOtherButtonIndex());
}

bool AlertView::isVisible() const {
    const auto& alerts = registry();
    return std::any_of(alerts.begin(), alerts.end(),
                       [this](const auto& a) { return a.get() == this; });
}

void AlertView::dismiss(std::int64_t buttonIndex, bool /*animated*/) {
    if (!isVisible()) {
        return;
    }
    // Removing the registry entry may drop the last outside reference, so this one keeps the alert
    // alive through the rest of the call.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto delegate = this->delegate()) {
        delegate->alertViewWillDismiss(*this, buttonIndex);
    }
    setAlpha(0);
    removeFromSuperview();
    std::erase(registry(), self);
    // The queued block keeps the alert alive until the message is delivered, and looks up the
    // delegate only then, so one that has gone away is skipped.
    Queue::main()->async([self, buttonIndex] {
        if (auto delegate = self->delegate()) {
            delegate->alertViewDidDismiss(*self, buttonIndex);
        }
    });
}

bool AlertView::tapButtonByPerson(std::int64_t buttonIndex) {
    if (!isVisible() || !isButtonEnabled(buttonIndex)) {
        return false;
    }
    // The click handler may dismiss the alert, which takes it off the registry; this reference
    // keeps it valid for the check that follows.
    auto self = shared_from_this();
    if (auto delegate = this->delegate()) {
        delegate->alertViewClickedButton(*this, buttonIndex);
    }
    if (isVisible()) {  // unless the handler dismissed it already
        dismiss(buttonIndex, true);
    }
    return true;
}

void AlertView::describeFacts(std::vector<std::string>& facts) const {
    facts.push_back("\"" + toUtf8(title_) + "\"");
    if (!message_.empty()) {
        facts.push_back("\"" + toUtf8(message_) + "\"");
    }
    View::describeFacts(facts);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    // Returns a copy, so a caller can dismiss alerts while going through the list.
    return registry();
}

// Takes alerts down without any delegate messages.
void AlertView::resetForTesting() {
    for (const auto& alert : registry()) {
        alert->removeFromSuperview();
    }
    registry().clear();
}

// Stacks text, fields and buttons from the top. With one title line, one message line and two
// buttons, the buttons start at 20 + 42 + 10 = 72 and the height is 72 + 44 = 116; three buttons
// stack to 72 + 132 = 204.
void AlertView::layout() {
    double y = kTopPadding + kLineHeight * (linesOf(title_) + linesOf(message_));
    for (const auto& field : fields_) {
        field->setFrame(Rect::make(16, y, kWidth - 32, kFieldHeight - 6));
        y += kFieldHeight;
    }
    y += kGapAboveButtons;
    bool sideBySide = buttons_.size() <= 2;
    // Two buttons are (284 - 30) / 2 = 127 wide at x 11 and 146, leaving 11 at the right edge;
    // otherwise each is 262 wide.
    double width = sideBySide && buttons_.size() == 2 ? (kWidth - 30) / 2 : kWidth - 22;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        double x = sideBySide ? 11 + static_cast<double>(i) * (width + 8) : 11;
        double row = sideBySide ? 0 : static_cast<double>(i) * kButtonRowHeight;
        buttons_[i]->setFrame(Rect::make(x, y + row, width, kButtonRowHeight - 4));
    }
    // One row is reserved even when there are no buttons.
    double rows = sideBySide ? 1 : static_cast<double>(buttons_.size());
    setFrame(Rect{frame().origin, {kWidth, y + rows * kButtonRowHeight}});
}

}  // namespace orvo
