// Helpers of the sync suites: the app's bundle as the main bundle, a log of events that other
// threads add to and a test waits for, and a one-shot result that a block hands to the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace synctest {

constexpr auto kLimit = std::chrono::seconds(30);

// The app's resources (its Info.plist: "com.tolvane.marlowen.Velmar", version 1.0, build 100) as
// the main bundle while the object lives.
class AppBundle {
public:
    AppBundle() { orvo::Bundle::setMain(std::make_shared<orvo::Bundle>(VELMAR_APP_RESOURCES_DIR)); }
    ~AppBundle() { orvo::Bundle::setMain(nullptr); }
    AppBundle(const AppBundle&) = delete;
    AppBundle& operator=(const AppBundle&) = delete;
};

// Events in the order they were added, from any thread.
class EventLog {
public:
    void add(std::string event) {
        orvo::MutexLock lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }
    // The events once there are at least `count` (or what there is after the limit).
    std::vector<std::string> waitFor(std::size_t count) {
        orvo::MutexLock lock(mutex_);
        if (!changed_.wait_for(lock.native(), kLimit, [&]() ORVO_REQUIRES(mutex_) { return events_.size() >= count; })) {
            ADD_FAILURE() << "expected " << count << " events, got " << events_.size();
        }
        return events_;
    }
    // The events once one of them begins with `prefix` (or what there is after the limit).
    std::vector<std::string> waitForEventStartingWith(const std::string& prefix) {
        orvo::MutexLock lock(mutex_);
        const bool seen = changed_.wait_for(lock.native(), kLimit, [&]() ORVO_REQUIRES(mutex_) {
            for (const auto& event : events_) {
                if (event.starts_with(prefix)) {
                    return true;
                }
            }
            return false;
        });
        if (!seen) {
            ADD_FAILURE() << "no event \"" << prefix << "...\" arrived";
        }
        return events_;
    }
    std::vector<std::string> events() {
        orvo::MutexLock lock(mutex_);
        return events_;
    }

private:
    orvo::Mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A value that one block sets and the test waits for.
template <class T>
class Result {
public:
    void set(T value) const {
        orvo::MutexLock lock(state_->mutex);
        if (!state_->value) {
            state_->value = std::move(value);
        }
        state_->changed.notify_all();
    }
    std::optional<T> wait() const {
        orvo::MutexLock lock(state_->mutex);
        if (!state_->changed.wait_for(lock.native(), kLimit, [&]() ORVO_REQUIRES(state_->mutex) { return state_->value.has_value(); })) {
            ADD_FAILURE() << "the result did not arrive";
        }
        return state_->value;
    }

private:
    struct State {
        orvo::Mutex mutex;
        std::condition_variable changed;
        std::optional<T> value ORVO_GUARDED_BY(mutex);
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace synctest
