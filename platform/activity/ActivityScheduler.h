// orvo::ActivityScheduler: the background activity scheduler, which runs registered activities
// when their schedule makes them due.
//
// A program's launch description (a property-list dictionary) names its activities under
// "Activities": activity name → criteria, with "Interval" (seconds between runs, > 0), "Delay"
// (seconds before the first run, Interval when absent) and "Repeating" (true when absent).
// loadLaunchDescription() reads one. registerWithCheckIn() registers a handler for an activity of
// a loaded description: the handler is called at once with the state kCheckIn, then with kRun
// every time the activity is due (first after Delay, then every Interval while Repeating).
// runNow() makes a registered activity due at once. Each activity's handler runs on a serial
// queue of its own ("orvo.activity.<name>"), one run at a time.
//
// Time: schedules follow orvo::Clock; under the virtual clock a run is due when the clock is
// advanced past it. Threads: every member may be called from any thread. Errors: a description
// that cannot be read or has no valid "Activities" is kPosixErrorDomain ENOENT / EINVAL; an
// activity without criteria, or registered twice, is EINVAL; runNow() of an unknown one ENOENT.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/activity/BackgroundActivity.h"
#include "platform/core/Result.h"

namespace orvo {

class ActivityScheduler {
public:
    using Handler = std::function<void(BackgroundActivity& activity)>;

    static Status loadLaunchDescription(const std::string& path);
    static Status registerWithCheckIn(const std::string& name, Handler handler);
    static Status runNow(const std::string& name);

    // Forgets every description and registration (a run under way still finishes).
    static void resetForTesting();
};

}  // namespace orvo
