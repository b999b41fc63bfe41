// orvo::BarButtonItem: a button of a navigation bar or toolbar: a title or an image or one of the
// system's own items (compose, trash, stop, edit, done, ...), a style, an enabled flag and one
// target with one action, run when a person taps the enabled item (TestDrivers.h). The target is
// named by address only; the action closure reaches it. Held by std::shared_ptr.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Color.h"
#include "platform/ui/Image.h"

namespace orvo {

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    enum class Style { plain, bordered, done };
    // The system's items; `none` is an item of the app's own (a title or an image).
    enum class SystemItem { none, done, cancel, edit, save, add, compose, trash, stop, refresh };

    explicit BarButtonItem(std::u16string title = {}, Style style = Style::plain)
        : title_(std::move(title)), style_(style) {}
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    static std::shared_ptr<BarButtonItem> makeSystem(SystemItem item);
    static std::shared_ptr<BarButtonItem> makeImage(std::shared_ptr<Image> image, Style style);

    const std::u16string& title() const { return title_; }
    void setTitle(std::u16string title) { title_ = std::move(title); }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }
    SystemItem systemItem() const { return systemItem_; }
    const std::shared_ptr<Image>& image() const { return image_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::u16string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::u16string label) { accessibilityLabel_ = std::move(label); }
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = color; }

    const void* target() const { return target_; }
    const std::string& actionName() const { return actionName_; }
    void setTargetAction(const void* target, std::string actionName, Action action);
    void clearTargetAction() { setTargetAction(nullptr, {}, nullptr); }
    // Runs the action, if any (whatever the enabled flag: the tap driver checks that).
    void sendAction();

private:
    std::u16string title_;
    Style style_;
    SystemItem systemItem_ = SystemItem::none;
    std::shared_ptr<Image> image_;
    bool enabled_ = true;
    std::u16string accessibilityLabel_;
    std::optional<Color> tintColor_;
    const void* target_ = nullptr;
    std::string actionName_;
    Action action_;
};

}  // namespace orvo
