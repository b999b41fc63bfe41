/*
 * Keeps a count of pending tasks under the mutex of a ClockCondition and, when it reaches zero,
 * wakes waiters and hands the stored blocks to their queues. Queues are called with that mutex
 * released, so a block that uses the group again does not meet a lock held here.
 */
#include "platform/dispatch/Group.h"

#include <utility>
#include <vector>

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/detail/Fault.h"

namespace orvo {

struct Group::State {
    const std::shared_ptr<detail::ClockCondition> condition = detail::ClockCondition::make();
    long count ORVO_GUARDED_BY(condition->mutex()) = 0;
    std::vector<std::pair<std::shared_ptr<Queue>, Queue::Block>> notifications
        ORVO_GUARDED_BY(condition->mutex());
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() {
    MutexLock lock(state_->condition->mutex());
    ++state_->count;
}

void Group::leave() {
    leave(*state_);
}

void Group::leave(State& state) {
    std::vector<std::pair<std::shared_ptr<Queue>, Queue::Block>> notifications;
    {
        MutexLock lock(state.condition->mutex());
        if (state.count == 0) {
            detail::fault("Group::leave without a matching enter");
        }
        if (--state.count > 0) {
            return;
        }
        // Taking the whole list under the lock queues each block once and leaves an empty list for
        // the next round.
        notifications.swap(state.notifications);
        state.condition->notifyAll();
    }
    for (auto& [queue, block] : notifications) {
        queue->async(std::move(block));
    }
}

void Group::async(const std::shared_ptr<Queue>& queue, Queue::Block block) {
    enter();
    // The block holds the state itself and counts out through the static leave, so it needs no
    // Group object.
    queue->async([state = state_, block = std::move(block)] {
        block();
        leave(*state);
    });
}

void Group::notify(const std::shared_ptr<Queue>& queue, Queue::Block block) {
    {
        MutexLock lock(state_->condition->mutex());
        // Checked and stored under one lock, so the last leave cannot slip in between and miss the
        // block.
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::wait(Clock::Duration timeout) {
    // Fixed once before the loop, so early wake-ups do not prolong the wait.
    auto deadline = detail::ClockCondition::deadlineAfter(timeout);
    MutexLock lock(state_->condition->mutex());
    while (state_->count > 0) {
        if (Clock::monotonic() >= deadline) {
            return false;
        }
        state_->condition->wait(lock, deadline);
    }
    return true;
}

}  // namespace orvo
