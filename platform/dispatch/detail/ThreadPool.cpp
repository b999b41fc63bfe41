/*
 * Detached workers drain one task queue in order, with the queue and both counters guarded by one
 * mutex. submit() either starts a worker or wakes an idle one, and a worker ends when
 * waitForTask() returns false.
 */
#include "platform/dispatch/detail/ThreadPool.h"

#include <chrono>
#include <thread>

namespace orvo::detail {

namespace {

constexpr std::size_t kMaxThreads = 256;
constexpr auto kIdleLifetime = std::chrono::seconds(10);

}  // namespace

ThreadPool& ThreadPool::shared() {
    static auto* pool = new ThreadPool();  // never destroyed: detached threads use it until exit
    return *pool;
}

void ThreadPool::submit(std::function<void()> task) {
    MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
    // A notified worker counts as idle until it wakes, so the whole backlog is compared: two
    // queued tasks and one idle thread start another.
    if (tasks_.size() > idle_ && threads_ < kMaxThreads) {
        ++threads_;
        std::thread([this] { work(); }).detach();
    } else {
        available_.notify_one();
    }
}

void ThreadPool::work() {
    MutexLock lock(mutex_);
    while (waitForTask(lock)) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release what the block captured before taking the lock again
        lock.lock();
    }
    --threads_;
}

bool ThreadPool::waitForTask(MutexLock& lock) {
    ++idle_;
    const auto limit = std::chrono::steady_clock::now() + kIdleLifetime;
    while (tasks_.empty() &&
           available_.wait_until(lock.native(), limit) == std::cv_status::no_timeout) {
    }
    --idle_;
    // A task that arrived just as the wait timed out is still taken.
    return !tasks_.empty();
}

}  // namespace orvo::detail
