// orvo::BarButtonItem: a button of a navigation bar or toolbar: a title, an enabled flag and one
// target with one action, run when a person taps the enabled item (TestDrivers.h). The target is
// named by address only; the action closure reaches it. Held by std::shared_ptr.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <string>

namespace orvo {

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    explicit BarButtonItem(std::u16string title = {}) : title_(std::move(title)) {}
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    const std::u16string& title() const { return title_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    const void* target() const { return target_; }
    const std::string& actionName() const { return actionName_; }
    void setTargetAction(const void* target, std::string actionName, Action action);
    void clearTargetAction() { setTargetAction(nullptr, {}, nullptr); }
    // Runs the action, if any (whatever the enabled flag: the tap driver checks that).
    void sendAction();

private:
    std::u16string title_;
    bool enabled_ = true;
    const void* target_ = nullptr;
    std::string actionName_;
    Action action_;
};

}  // namespace orvo
