/*
 * Keeps the open tasks in a map keyed by identifier, with one mutex guarding both the map and the
 * counter. Identifiers count up from 1, so the map's key order is also the order in which tasks
 * began.
 */
#include "platform/ui/BackgroundTasks.h"

#include "platform/dispatch/MutexLock.h"

namespace orvo {

BackgroundTasks& BackgroundTasks::shared() {
    static BackgroundTasks* tasks = new BackgroundTasks();  // lives for the process
    return *tasks;
}

std::uint64_t BackgroundTasks::begin(std::string name, std::function<void()> expirationHandler) {
    MutexLock lock(mutex_);
    const std::uint64_t identifier = next_++;
    open_.emplace(identifier, Task{std::move(name), std::move(expirationHandler)});
    return identifier;
}

Status BackgroundTasks::end(std::uint64_t identifier) {
    MutexLock lock(mutex_);
    if (open_.erase(identifier) == 0) {
        return Error{kBackgroundTasksErrorDomain,
                     1,
                     {{kLocalizedDescriptionKey, "no such background task is open"}}};
    }
    return {};
}

std::vector<std::string> BackgroundTasks::openTaskNames() const {
    MutexLock lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [identifier, task] : open_) {
        names.push_back(task.name);
    }
    return names;
}

void BackgroundTasks::expireAll() {
    std::map<std::uint64_t, Task> expiring;
    {
        MutexLock lock(mutex_);
        // Swapping the map out closes every task at once and lets the handlers run after the lock
        // is released. A task that a handler begins lands in the emptied open_ and is not expired
        // in this pass.
        expiring.swap(open_);
    }
    for (auto& [identifier, task] : expiring) {
        if (task.expirationHandler) {
            task.expirationHandler();
        }
    }
}

void BackgroundTasks::resetForTesting() {
    MutexLock lock(mutex_);
    open_.clear();
}

}  // namespace orvo
