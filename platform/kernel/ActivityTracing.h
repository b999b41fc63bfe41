// orvo::ActivityTracing: the activity-tracing service's diagnostic data about processes: their
// breadcrumbs, activities, the trace messages of each activity and thread, and their whole
// trace-message buffer.
//
// requestDiagnostics() asks for the data of one pid; when the service accepts the request it
// later calls the handler once, on a thread of its own, with an error code (0 for none) and the
// processes' records. Linux has no such service, so the real form refuses every request. A test
// installs a fixture with useFixtureForTesting(): whether it accepts, its error, its records and
// how long it holds the answer back (until that time passes or releaseForTesting());
// waitForDeliveriesForTesting() returns once every accepted request's handler has returned.
//
// Threads: every member may be called from any thread. The handler must not assume that the
// requester still waits for it.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class ActivityTracing {
public:
    struct Breadcrumb {
        std::uint64_t timeStamp = 0;  // absolute-time ticks
        std::string name;
        std::uint64_t activityID = 0;
    };
    struct TraceMessage {
        std::uint64_t timeStamp = 0;
        std::optional<std::array<std::uint8_t, 16>> imageUuid;
        std::string imagePath;
        std::uint32_t offset = 0;
        std::string text;  // as the service formats it
    };
    struct Activity {
        std::uint64_t activityID = 0;
        std::uint64_t startTime = 0;
        std::string name;
        std::string reason;
    };
    struct Process {
        pid_t pid = 0;
        std::vector<Breadcrumb> breadcrumbs;
        std::vector<Activity> activities;
        std::vector<TraceMessage> traceBuffer;
        std::map<std::uint64_t, std::uint64_t> runningActivityByThread;  // thread id → activity
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<TraceMessage>>
            activityMessages;  // (activity, thread id) → messages
    };
    using Handler = std::function<void(int error, const std::vector<Process>& processes)>;

    static constexpr int kDiagnosticsOption = 4;

    // False when the service refuses the request (the handler is then never called).
    static bool requestDiagnostics(pid_t pid, int options, Handler handler);
    // The activity that a thread of a task runs, as the service knows it.
    static std::optional<std::uint64_t> activityForThread(const Process& process,
                                                          std::uint32_t task,
                                                          std::uint64_t threadID);
    static std::vector<TraceMessage> messagesForActivity(const Process& process,
                                                         std::uint64_t activityID,
                                                         std::uint64_t threadID);

    struct Fixture {
        bool accepts = true;
        int error = 0;
        std::vector<Process> processes;
        std::chrono::milliseconds holdBack{0};
    };
    static void useFixtureForTesting(Fixture fixture);
    static void releaseForTesting();
    static void waitForDeliveriesForTesting();
    static void useRealForTesting();
};

}  // namespace orvo
