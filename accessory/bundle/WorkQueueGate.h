// WorkQueueGate: parks a serial work queue until it is released, and counts the parks.
//
// park() queues on the work queue a block that waits on the gate's semaphore, so that every
// block queued after it waits too. releaseOne() signals once: it frees the oldest waiting park,
// or, when none is outstanding, is counted so that the next park passes at once. releaseAll()
// frees every park that is outstanding (at least one signal), for a new connection after which
// no earlier wait can be answered any more. The destructor frees what is still outstanding, so
// no pool thread stays blocked.
//
// Threads: every member may be called from any thread (never from a park itself).
#pragma once

#include "platform/dispatch/Mutex.h"

#include <memory>
#include <string>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"

class WorkQueueGate {
public:
    explicit WorkQueueGate(std::string label);
    ~WorkQueueGate();
    WorkQueueGate(const WorkQueueGate&) = delete;
    WorkQueueGate& operator=(const WorkQueueGate&) = delete;

    const std::shared_ptr<orvo::Queue>& queue() const { return queue_; }

    void park();
    void releaseOne();
    void releaseAll();

    // Parks queued and not yet released; negative when signals are counted ahead of parks.
    long outstanding() const;

private:
    const std::shared_ptr<orvo::Queue> queue_;
    const std::shared_ptr<orvo::Semaphore> semaphore_;
    mutable orvo::Mutex mutex_;
    long outstanding_ ORVO_GUARDED_BY(mutex_) = 0;
};
