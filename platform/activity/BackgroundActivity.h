// orvo::BackgroundActivity: one scheduled activity as its handler sees it.
//
// The state says why the handler is called: kCheckIn once at registration, kRun each time the
// activity is due. A handler may set another state (kDefer, kContinue, kDone) while it runs; the
// scheduler reads it when the handler returns. The criteria are the activity's schedule from the
// launch description. Threads: the handler's own thread; held by the scheduler.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/core/Value.h"

namespace orvo {

class BackgroundActivity {
public:
    enum State : std::int64_t {
        kCheckIn = 0,
        kWait = 1,
        kRun = 2,
        kDefer = 3,
        kContinue = 4,
        kDone = 5,
    };

    BackgroundActivity(std::string name, Dictionary criteria)
        : name_(std::move(name)), criteria_(std::move(criteria)) {}
    BackgroundActivity(const BackgroundActivity&) = delete;
    BackgroundActivity& operator=(const BackgroundActivity&) = delete;

    const std::string& name() const { return name_; }
    const Dictionary& criteria() const { return criteria_; }
    State state() const { return state_.load(); }
    void setState(State state) { state_.store(state); }

private:
    const std::string name_;
    const Dictionary criteria_;
    std::atomic<State> state_{kWait};
};

}  // namespace orvo
