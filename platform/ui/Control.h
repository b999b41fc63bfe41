// orvo::Control: a view that sends actions to targets when events happen to it (touches, edits).
//
// A target is any object, named by its address (it is not kept alive; the action closure decides
// how to reach it, usually through a weak reference). Each registration is (target, action name,
// events); adding the same (target, action name) for an event again changes nothing. Actions are
// queryable per target and event (actionsForTarget()), so a caller can check what is wired.
// sendActions() runs the actions of an event in the order they were added.
//
// A disabled control takes no new touches (see TestDrivers.h); a touch that began while it was
// enabled still ends on it.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace orvo {

enum ControlEvent : unsigned {
    kTouchDown = 1 << 0,
    kTouchUpInside = 1 << 6,
    kTouchUpOutside = 1 << 7,
    kValueChanged = 1 << 12,
    kEditingDidBegin = 1 << 16,
    kEditingChanged = 1 << 17,
    kEditingDidEnd = 1 << 18,
    kAllEvents = 0xFFFFFFFFu,
};

enum class ContentVerticalAlignment { center, top, bottom, fill };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {}) : View(frame) {}

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { verticalAlignment_ = a; }

    void addTarget(const void* target, const std::string& actionName, unsigned events,
                   Action action);
    // Removes the target's registrations for those events: the one action named, or all of them
    // when `actionName` is empty. A null target removes every target's.
    void removeTarget(const void* target, const std::string& actionName, unsigned events);
    std::vector<std::string> actionsForTarget(const void* target, ControlEvent event) const;
    std::set<const void*> allTargets() const;
    void sendActions(ControlEvent event);

    std::string className() const override { return "Control"; }
    void describeFacts(std::vector<std::string>& facts) const override;

private:
    struct Registration {
        const void* target;
        std::string actionName;
        unsigned events;
        Action action;
    };

    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool highlighted_ = false;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::center;
};

}  // namespace orvo
