// orvo::AlertController: an alert or an action sheet as a screen: a title, a message and
// actions (each a title, a style and an optional handler), presented modally like any controller.
//
// choose() is the participant picking an action: the alert is dismissed (animated) and the
// action's handler runs once the dismissal has completed, with the alert. Choosing while the
// alert is not presented or is in a transition, or an index outside the actions, is refused
// (domain kAlertControllerErrorDomain) and runs nothing. At most one cancel-style action is kept:
// adding a second is refused. An action sheet lists its cancel action last.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/ui/ViewController.h"

namespace orvo {

inline constexpr const char* kAlertControllerErrorDomain = "OrvoAlertControllerErrorDomain";

class AlertController;

struct AlertAction {
    enum class Style { standard, cancel, destructive };

    std::string title;
    Style style = Style::standard;
    std::function<void(AlertController&)> handler;
};

// Where a sheet shown as a popover (on a tablet) points: a rectangle of a view, with the
// directions its arrow may take (bits of kPopoverArrowUp and the others).
struct PopoverAnchor {
    std::weak_ptr<View> sourceView;
    Rect sourceRect;
    unsigned permittedArrowDirections = 0;
};
enum PopoverArrowDirection : unsigned {
    kPopoverArrowUp = 1 << 0,
    kPopoverArrowDown = 1 << 1,
    kPopoverArrowLeft = 1 << 2,
    kPopoverArrowRight = 1 << 3,
};

class AlertController : public ViewController {
public:
    enum class Style { alert, actionSheet };
    enum ErrorCode : std::int64_t { kNotShown = 1, kNoSuchAction = 2, kSecondCancel = 3 };

    AlertController(std::string title, std::string message, Style style = Style::alert)
        : title_(std::move(title)), message_(std::move(message)), style_(style) {}

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    Style preferredStyle() const { return style_; }
    const std::vector<AlertAction>& actions() const { return actions_; }
    [[nodiscard]] Status addAction(AlertAction action);

    const PopoverAnchor& popoverAnchor() const { return popoverAnchor_; }
    void setPopoverAnchor(PopoverAnchor anchor) { popoverAnchor_ = std::move(anchor); }

    [[nodiscard]] Status choose(std::size_t index);
    // The first action with that title.
    [[nodiscard]] Status choose(const std::string& actionTitle);

private:
    std::string title_;
    std::string message_;
    Style style_;
    std::vector<AlertAction> actions_;
    PopoverAnchor popoverAnchor_;
};

}  // namespace orvo
