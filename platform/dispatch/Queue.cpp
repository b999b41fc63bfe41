/*
 * Sends each block to where its queue's kind runs it: the main run loop, the shared pool directly,
 * or, for a serial queue, a pending list that one pool task at a time drains. A per-thread stack
 * of running queues tells current() and isCurrent() whose block the thread is in, and sync() uses
 * it to fault instead of deadlocking. Delayed blocks wait in the scheduler and enter through
 * async() when due.
 */
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <vector>

#include "platform/dispatch/ClockCondition.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/detail/Fault.h"
#include "platform/dispatch/detail/Scheduler.h"
#include "platform/dispatch/detail/ThreadIdentity.h"
#include "platform/dispatch/detail/ThreadPool.h"

namespace orvo {

namespace {

// The queues whose blocks this thread is running, innermost last.
thread_local std::vector<Queue*> runningQueues;

// Entries nest: a serial queue's block that calls sync() on a global queue has both on the stack
// until the inner block returns or throws.
class RunningScope {
public:
    explicit RunningScope(Queue* queue) { runningQueues.push_back(queue); }
    ~RunningScope() { runningQueues.pop_back(); }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace

Queue::Queue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

const std::shared_ptr<Queue>& Queue::main() {
    static const auto* queue = new std::shared_ptr<Queue>(new Queue(Kind::main, "orvo.main"));
    return *queue;
}

const std::shared_ptr<Queue>& Queue::global(QualityOfService qos) {
    // Indexed by the value of QualityOfService, so the order must match the enum: standard is 1,
    // "orvo.global.default".
    static const auto* queues = new std::array<std::shared_ptr<Queue>, 4>{
        std::shared_ptr<Queue>(new Queue(Kind::concurrent, "orvo.global.user-initiated")),
        std::shared_ptr<Queue>(new Queue(Kind::concurrent, "orvo.global.default")),
        std::shared_ptr<Queue>(new Queue(Kind::concurrent, "orvo.global.utility")),
        std::shared_ptr<Queue>(new Queue(Kind::concurrent, "orvo.global.background")),
    };
    return (*queues)[static_cast<std::size_t>(qos)];
}

std::shared_ptr<Queue> Queue::makeSerial(std::string label) {
    return std::shared_ptr<Queue>(new Queue(Kind::serial, std::move(label)));
}

std::shared_ptr<Queue> Queue::current() {
    // Global queues are skipped, so a block run by sync() on one from inside a serial queue's
    // block still gets that serial queue.
    auto serial = std::find_if(runningQueues.rbegin(), runningQueues.rend(),
                               [](Queue* queue) { return queue->kind_ == Kind::serial; });
    if (serial != runningQueues.rend()) {
        return (*serial)->shared_from_this();
    }
    return detail::isMainThread() ? main() : nullptr;
}

bool Queue::isCurrent() const {
    if (kind_ == Kind::main) {
        return detail::isMainThread();
    }
    // Searches the whole stack, not just its top: an outer serial queue is still busy while an
    // inner block runs here.
    return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end();
}

void Queue::async(Block block) {
    switch (kind_) {
        case Kind::main:
            RunLoop::main().perform(std::move(block));
            break;
        case Kind::concurrent:
            runOnPool(std::move(block));
            break;
        case Kind::serial:
            asyncSerial(std::move(block));
            break;
    }
}

void Queue::sync(const Block& block) {
    if (kind_ == Kind::concurrent) {
        RunningScope scope(this);  // a concurrent queue may run the block right here
        block();
        return;
    }
    if (isCurrent()) {
        detail::fault("Queue::sync onto '" + label_ + "' from a thread running it would deadlock");
    }
    syncAndWait(block);
}

void Queue::asyncAfter(Clock::Duration delay, Block block) {
    asyncAt(detail::ClockCondition::deadlineAfter(delay), std::move(block));
}

void Queue::asyncAt(Clock::Duration deadline, Block block) {
    // The captured self keeps a serial queue alive until the deadline, when the block joins the
    // end of the queue.
    detail::Scheduler::shared().schedule(
        deadline, [self = shared_from_this(), block = std::move(block)]() mutable {
            self->async(std::move(block));
        });
}

void Queue::runOnPool(Block block) {
    // A bare this is enough: concurrent queues are made only in global(), which never destroys
    // them.
    detail::ThreadPool::shared().submit([this, block = std::move(block)] {
        RunningScope scope(this);
        block();
    });
}

void Queue::asyncSerial(Block block) {
    bool start = false;
    {
        MutexLock lock(mutex_);
        pending_.push_back(std::move(block));
        // Only a call that finds no drain under way starts one: of three calls made before the
        // drain ends, the first submits the task and the others just append.
        start = !draining_;
        draining_ = true;
    }
    if (start) {
        detail::ThreadPool::shared().submit([self = shared_from_this()] { self->drainSerial(); });
    }
}

void Queue::drainSerial() {
    RunningScope scope(this);
    MutexLock lock(mutex_);
    while (!pending_.empty()) {
        auto block = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        block();
        block = nullptr;  // release what the block captured outside the lock
        lock.lock();
    }
    // Cleared under the same hold of the lock that saw the list empty, so a block queued next
    // starts a new drain and is not stranded.
    draining_ = false;
}

void Queue::syncAndWait(const Block& block) {
    Mutex mutex;
    std::condition_variable finished;
    bool done = false;
    async([&] {
        block();
        MutexLock guard(mutex);  // notify under the lock: the waiter's frame may end after
        done = true;
        finished.notify_one();
    });
    MutexLock lock(mutex);
    finished.wait(lock.native(), [&] { return done; });
}

}  // namespace orvo
