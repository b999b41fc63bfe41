// orvo::NotificationCenter: delivers posted notifications to the observers that match them.
//
// An observer gives a name (empty: every name), a sender (null: any sender, else only posts whose
// object is that same pointer; the sender is not kept alive) and a queue (null: the block runs
// synchronously on the posting thread, during post(); else the block is queued with queue->async).
// Observers of one post are served in the order they were added.
//
// Ownership: centres are held by std::shared_ptr: defaultCenter() is the one of the process (it
// lives in this shared library, so loadable modules share it), std::make_shared makes private
// ones. addObserver() returns an ObserverToken that owns the registration: the observer is removed
// when the token is destroyed or passed to removeObserver().
//
// Threads: every member may be called from any thread. Blocks are never called under the centre's
// lock: a block may post, add observers and remove any observer, itself included. Observers added
// during a post do not receive it. Once removeObserver() (or the token's destruction) returns, the
// block is not called for later posts, and a delivery already queued for it is skipped; only a
// synchronous delivery already under way on another thread may still finish.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"

namespace orvo {

class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    using Block = std::function<void(const Notification&)>;

    static const std::shared_ptr<NotificationCenter>& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    ObserverToken addObserver(std::string name, const std::shared_ptr<void>& sender,
                              std::shared_ptr<Queue> queue, Block block);
    void removeObserver(ObserverToken& token);
    void post(std::string name, std::shared_ptr<void> object = nullptr, Dictionary userInfo = {});
    // True when an observer of that name (or of every name) is registered, whatever its sender:
    // lets a poster skip making a notification that nobody would be offered.
    bool hasObservers(std::string_view name);

private:
    friend class ObserverToken;
    struct Observer;

    void remove(std::uint64_t id);
    std::vector<std::shared_ptr<Observer>> observersFor(const Notification& notification);
    static void deliver(const std::shared_ptr<Observer>& observer,
                        const std::shared_ptr<const Notification>& notification);

    Mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Observer>> observers_ ORVO_GUARDED_BY(mutex_);
    std::uint64_t nextId_ ORVO_GUARDED_BY(mutex_) = 1;
};

}  // namespace orvo
