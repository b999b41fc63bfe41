/*
 * Matches each post against the registered observers and runs or queues their blocks. post() takes
 * a snapshot of the matching observers under the lock, then delivers to them with the lock
 * released, so blocks may call back into the centre. Because a snapshot or a queued delivery can
 * outlast a registration, remove() both erases the observer from the map and sets its removed
 * flag, which deliver() checks.
 */
#include "platform/notify/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/dispatch/MutexLock.h"

namespace orvo {

// Shared by the map and by pending deliveries, so it can outlive its removal. Once added, only the
// removed flag changes; it is atomic because deliveries read it without the lock.
struct NotificationCenter::Observer {
    std::string name;
    bool filtersSender = false;
    // Compared for identity and never dereferenced. senderAlive guards against a new object that
    // is later created at the same address.
    const void* sender = nullptr;
    std::weak_ptr<void> senderAlive;  // a sender that is gone matches no post
    std::shared_ptr<Queue> queue;
    Block block;
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const {
        if (!name.empty() && name != notification.name) {
            return false;
        }
        return !filtersSender || (!senderAlive.expired() && sender == notification.object.get());
    }
};

const std::shared_ptr<NotificationCenter>& NotificationCenter::defaultCenter() {
    // Never destroyed, so that observers may still be removed while the process exits.
    static const auto* center =
        new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const std::shared_ptr<void>& sender,
                                              std::shared_ptr<Queue> queue, Block block) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->filtersSender = sender != nullptr;
    observer->sender = sender.get();
    observer->senderAlive = sender;
    observer->queue = std::move(queue);
    observer->block = std::move(block);
    MutexLock lock(mutex_);
    // Ids only grow and the map is sorted by them, which gives delivery in the order of adding.
    auto id = nextId_++;
    observers_.emplace(id, std::move(observer));
    // The token holds the centre weakly, so it does not keep the centre alive.
    return ObserverToken(weak_from_this(), id);
}

void NotificationCenter::removeObserver(ObserverToken& token) {
    // A token of another centre, or of one already gone, is left untouched.
    if (token.center_.lock().get() == this) {
        token.release();
    }
}

void NotificationCenter::remove(std::uint64_t id) {
    // Declared outside the locked scope so that, if this is the last reference, the block and its
    // captures are destroyed after unlocking; their destructors may then use the centre.
    std::shared_ptr<Observer> observer;
    {
        MutexLock lock(mutex_);
        auto found = observers_.find(id);
        if (found == observers_.end()) {
            return;
        }
        observer = std::move(found->second);
        observers_.erase(found);
    }
    observer->removed = true;
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, Dictionary userInfo) {
    // One read-only copy serves all observers and stays alive until the last queued delivery has
    // run.
    auto notification = std::make_shared<const Notification>(
        Notification{std::move(name), std::move(object), std::move(userInfo)});
    for (const auto& observer : observersFor(*notification)) {
        deliver(observer, notification);
    }
}

bool NotificationCenter::hasObservers(std::string_view name) {
    MutexLock lock(mutex_);
    return std::any_of(observers_.begin(), observers_.end(), [name](const auto& entry) {
        return entry.second->name.empty() || entry.second->name == name;
    });
}

std::vector<std::shared_ptr<NotificationCenter::Observer>> NotificationCenter::observersFor(
    const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    MutexLock lock(mutex_);
    for (const auto& [id, observer] : observers_) {
        if (observer->matches(notification)) {
            matching.push_back(observer);
        }
    }
    return matching;
}

void NotificationCenter::deliver(const std::shared_ptr<Observer>& observer,
                                 const std::shared_ptr<const Notification>& notification) {
    // Catches an observer removed since the snapshot, perhaps by an earlier block of this same
    // post. Queued blocks check again when they run, as removal may come in between.
    if (observer->removed) {
        return;
    }
    if (!observer->queue) {
        observer->block(*notification);
        return;
    }
    observer->queue->async([observer, notification] {
        if (!observer->removed) {
            observer->block(*notification);
        }
    });
}

}  // namespace orvo
