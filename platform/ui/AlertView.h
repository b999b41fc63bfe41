// orvo::AlertView: a modal alert: a view with a title, a message, indexed buttons (the cancel
// button first when there is one, then the others in the order given) and, by its style, up to
// two text fields (secure: one password field; plain: one field; login and password: an account
// field at index 0 and a password field at index 1), held by std::shared_ptr.
//
// Layout: kWidth wide; from the top, 20 points, 21 per title line, 21 per message line, 31 per
// text field, 10, then the button row of 44 points (two buttons side by side, more stacked); the
// buttons are Button subviews. show() lays it out, centres it in the key window, adds it on top
// of the key window, puts it on the process's list of visible alerts (visibleAlerts(), oldest
// first), which keeps it alive while shown, tells the delegate willPresent (which may move it or
// focus a field) and raises its opacity to 1 through setAlpha(); showing a visible alert again
// changes nothing. dismiss() lowers the opacity to 0 through setAlpha(), takes it off the window
// and the list with willDismiss at once and didDismiss on a later turn of the main run loop. A
// person's tap (tapButton() of TestDrivers.h) reaches an enabled button of a visible alert only:
// the first other button is enabled while the delegate's shouldEnableFirstOtherButton says so.
//
// The delegate is held weakly. Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace orvo {

enum class AlertViewStyle {
    standard = 0,
    secureTextInput = 1,
    plainTextInput = 2,
    loginAndPasswordInput = 3
};

class AlertView : public View {
public:
    static constexpr double kWidth = 284;

    static std::shared_ptr<AlertView> make(std::u16string title, std::u16string message,
                                           const std::shared_ptr<AlertViewDelegate>& delegate,
                                           std::optional<std::u16string> cancelButtonTitle,
                                           std::vector<std::u16string> otherButtonTitles);

    AlertView();

    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }
    const std::u16string& message() const { return message_; }
    void setMessage(std::u16string message) { message_ = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& delegate) { delegate_ = delegate; }

    AlertViewStyle alertViewStyle() const { return style_; }
    // Makes the style's text fields (replacing those of an earlier style).
    void setAlertViewStyle(AlertViewStyle style);
    // The style's field at that index, or none.
    std::shared_ptr<TextField> textFieldAtIndex(std::size_t index) const;

    std::int64_t addButton(std::u16string title);
    std::int64_t numberOfButtons() const { return static_cast<std::int64_t>(buttons_.size()); }
    // The title, or none past the end.
    std::optional<std::u16string> buttonTitle(std::int64_t index) const;
    std::shared_ptr<Button> buttonAtIndex(std::int64_t index) const;
    std::int64_t cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(std::int64_t index) { cancelButtonIndex_ = index; }
    std::int64_t firstOtherButtonIndex() const;
    bool isButtonEnabled(std::int64_t index);

    void show();
    bool isVisible() const;
    void dismiss(std::int64_t buttonIndex, bool animated);
    // False when the alert is not visible or the button does not exist or is disabled.
    bool tapButtonByPerson(std::int64_t buttonIndex);

    std::string className() const override { return "AlertView"; }
    void describeFacts(std::vector<std::string>& facts) const override;

    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static void resetForTesting();

private:
    void layout();

    std::u16string title_;
    std::u16string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    AlertViewStyle style_ = AlertViewStyle::standard;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::int64_t cancelButtonIndex_ = -1;
};

}  // namespace orvo
