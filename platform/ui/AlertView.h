// orvo::AlertView: a modal alert with a title, a message, a tag and indexed buttons (the cancel
// button first when there is one, then the others in the order given), held by std::shared_ptr.
//
// show() puts the alert on the process's list of visible alerts (visibleAlerts(), oldest first),
// which keeps it alive while it is shown; showing a visible alert again changes nothing.
// dismiss() takes it off with willDismiss at once and didDismiss on a later turn of the main run
// loop. A person's tap (tapButton() of TestDrivers.h, through tapButtonByPerson()) reports
// clickedButton first, then dismisses. The delegate is held weakly.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertViewDelegate.h"

namespace orvo {

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> make(std::u16string title, std::u16string message,
                                           const std::shared_ptr<AlertViewDelegate>& delegate,
                                           std::optional<std::u16string> cancelButtonTitle,
                                           std::vector<std::u16string> otherButtonTitles);

    AlertView() = default;
    AlertView(const AlertView&) = delete;
    AlertView& operator=(const AlertView&) = delete;

    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }
    const std::u16string& message() const { return message_; }
    void setMessage(std::u16string message) { message_ = std::move(message); }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& delegate) { delegate_ = delegate; }

    std::int64_t addButton(std::u16string title);
    std::int64_t numberOfButtons() const { return static_cast<std::int64_t>(buttons_.size()); }
    // The title, or none past the end.
    std::optional<std::u16string> buttonTitle(std::int64_t index) const;
    std::int64_t cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(std::int64_t index) { cancelButtonIndex_ = index; }

    void show();
    bool isVisible() const;
    void dismiss(std::int64_t buttonIndex, bool animated);
    // False when the alert is not visible or has no such button.
    bool tapButtonByPerson(std::int64_t buttonIndex);

    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void resetForTesting();

private:
    std::u16string title_;
    std::u16string message_;
    std::int64_t tag_ = 0;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::u16string> buttons_;
    std::int64_t cancelButtonIndex_ = -1;
};

}  // namespace orvo
