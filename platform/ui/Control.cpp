/*
 * Keeps a list of registrations, each with a bit mask of events, and finds what to run or report
 * by testing those bits. Adding and removing work on single bits, so one registration can lose
 * some events and keep the rest.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace orvo {

void Control::addTarget(const void* target, const std::string& actionName, unsigned events,
                        Action action) {
    for (auto& registration : registrations_) {
        if (registration.target == target && registration.actionName == actionName) {
            // With kTouchDown (1) already wired, adding 1 | 64 leaves 64, so the new registration
            // covers kTouchUpInside alone and no event runs the pair twice.
            events &= ~registration.events;  // already wired for those
        }
    }
    if (events != 0) {
        registrations_.push_back({target, actionName, events, std::move(action)});
    }
}

void Control::removeTarget(const void* target, const std::string& actionName, unsigned events) {
    for (auto& registration : registrations_) {
        if ((!target || registration.target == target) &&
            (actionName.empty() || registration.actionName == actionName)) {
            registration.events &= ~events;
        }
    }
    // A registration with no events left can no longer fire, and keeping it would still list its
    // target in allTargets().
    std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

std::vector<std::string> Control::actionsForTarget(const void* target, ControlEvent event) const {
    std::vector<std::string> names;
    for (const auto& registration : registrations_) {
        if (registration.target == target && (registration.events & event)) {
            names.push_back(registration.actionName);
        }
    }
    return names;
}

std::set<const void*> Control::allTargets() const {
    std::set<const void*> targets;
    for (const auto& registration : registrations_) {
        targets.insert(registration.target);
    }
    return targets;
}

void Control::sendActions(ControlEvent event) {
    // Collecting copies first keeps the loop valid when an action adds or removes targets. Such
    // changes count from the next event; actions already collected still run.
    std::vector<Action> actions;  // an action may rewire this control
    for (const auto& registration : registrations_) {
        if (registration.events & event) {
            actions.push_back(registration.action);
        }
    }
    for (const auto& action : actions) {
        action(*this);
    }
}

void Control::describeFacts(std::vector<std::string>& facts) const {
    View::describeFacts(facts);
    if (!enabled_) {
        facts.push_back("disabled");
    }
}

}  // namespace orvo
