// orvo::Group: tracks a set of pending tasks and reports when all of them have finished.
//
// enter() counts a task in, leave() counts it out; async() runs a block on a queue as one such
// task. When the count falls to zero, each block given to notify() is queued once on its queue (at
// once when the count is already zero) and waiters return. wait() follows orvo::Clock: under the
// virtual clock its timeout passes only when the clock is advanced.
//
// Threads: all members may be called from any thread. Ownership: the group's state is shared with
// the blocks queued by async(), so the Group object may go away before they run.
//
// Errors: leave() without a matching enter() is a programming fault that aborts the process.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/dispatch/Queue.h"

namespace orvo {

class Group {
public:
    Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void enter();
    void leave();
    void async(const std::shared_ptr<Queue>& queue, Queue::Block block);
    void notify(const std::shared_ptr<Queue>& queue, Queue::Block block);
    // True when the count reached zero, false when the timeout passed first.
    bool wait(Clock::Duration timeout);

private:
    struct State;
    static void leave(State& state);

    const std::shared_ptr<State> state_;
};

}  // namespace orvo
