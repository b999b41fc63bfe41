// orvo::Queue: queues of blocks run on threads of their own: the main queue, the concurrent global
// queues by quality of service and named serial queues.
//
// Ownership: queues are held by std::shared_ptr. The main and global queues live for the whole
// process; a serial queue lives while someone holds it or it still has blocks to run.
//
// Threads: every member may be called from any thread. Blocks of the main queue run on the main
// thread (the process's initial thread) when the main run loop runs: RunLoop::main().run() in a
// program, runMainUntilIdle() / runMainUntil() (RunLoop.h) in a test. Blocks of a serial queue
// run one at a time in the order they were queued, on threads of a shared pool. Blocks of a
// global queue run on that pool concurrently, in no guaranteed order.
//
// Time: asyncAfter() measures its delay with orvo::Clock; under the virtual clock the block becomes
// due only when the clock is advanced past it.
//
// Errors: sync() onto a queue that would have to run the caller itself (the serial queue whose
// block is calling, or the main queue from the main thread) would deadlock; it is a programming
// fault that aborts the process with a message.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/dispatch/Mutex.h"

namespace orvo {

enum class QualityOfService { userInitiated, standard, utility, background };

class Queue : public std::enable_shared_from_this<Queue> {
public:
    using Block = std::function<void()>;

    static const std::shared_ptr<Queue>& main();
    static const std::shared_ptr<Queue>& global(QualityOfService qos = QualityOfService::standard);
    static std::shared_ptr<Queue> makeSerial(std::string label);

    // The serial queue whose block the calling thread is running, else the main queue on the main
    // thread, else null (a global queue's block, or a thread of its own).
    static std::shared_ptr<Queue> current();

    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void async(Block block);
    // Runs `block` on this queue and returns when it has finished; a global queue runs it on the
    // calling thread.
    void sync(const Block& block);
    void asyncAfter(Clock::Duration delay, Block block);
    // Queues `block` once orvo::Clock's monotonic time reaches `deadline` (at once when it has).
    void asyncAt(Clock::Duration deadline, Block block);

    const std::string& label() const { return label_; }
    // True while the calling thread runs a block of this queue; for the main queue, on the main
    // thread.
    bool isCurrent() const;

private:
    enum class Kind { main, concurrent, serial };

    Queue(Kind kind, std::string label);

    void asyncSerial(Block block);
    void drainSerial();
    void runOnPool(Block block);
    void syncAndWait(const Block& block);

    const Kind kind_;
    const std::string label_;
    Mutex mutex_;  // serial queues
    std::deque<Block> pending_ ORVO_GUARDED_BY(mutex_);
    bool draining_ ORVO_GUARDED_BY(mutex_) = false;
};

}  // namespace orvo
