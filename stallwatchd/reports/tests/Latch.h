// A gate that a test opens: blocks that wait on it stand for platform calls that hang. A waiter
// gives up after its limit (3 s in the tests), so a failing test never hangs the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class Gate {
public:
    static std::shared_ptr<Gate> make() { return std::make_shared<Gate>(); }
    void open() {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return open_; });
    }
    void markDone() {
        {
            std::lock_guard guard(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }
    bool waitDone(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool done_ = false;
};
