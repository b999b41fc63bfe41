// orvo::detail::ThreadPool (internal to platform/dispatch): the threads that run the blocks of the
// global and serial queues.
//
// A task runs as soon as a thread is free; when every thread is busy (or blocked in a block) the
// pool starts another, up to a generous limit, so that blocks waiting on each other do not starve.
// Threads that stay idle for a while end. The pool lives for the whole process; its threads are
// detached. Threads: submit() from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo::detail {

class ThreadPool {
public:
    static ThreadPool& shared();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> task);

private:
    ThreadPool() = default;

    void work();
    bool waitForTask(MutexLock& lock) ORVO_REQUIRES(mutex_);

    Mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> tasks_ ORVO_GUARDED_BY(mutex_);
    std::size_t idle_ ORVO_GUARDED_BY(mutex_) = 0;
    std::size_t threads_ ORVO_GUARDED_BY(mutex_) = 0;
};

}  // namespace orvo::detail
