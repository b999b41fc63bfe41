#include "platform/kernel/ActivityTracing.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvo {

namespace {

std::mutex serviceMutex;
std::condition_variable changed;
std::optional<ActivityTracing::Fixture> fixture;  // guarded by serviceMutex
std::uint64_t releases = 0;                       // guarded by serviceMutex
int deliveriesRunning = 0;                        // guarded by serviceMutex

void deliver(ActivityTracing::Fixture answer, ActivityTracing::Handler handler,
             std::uint64_t seen) {
    {
        std::unique_lock lock(serviceMutex);
        changed.wait_for(lock, answer.holdBack, [&] { return releases != seen; });
    }
    handler(answer.error, answer.processes);
    {
        std::lock_guard guard(serviceMutex);
        --deliveriesRunning;
    }
    changed.notify_all();
}

}  // namespace

bool ActivityTracing::requestDiagnostics(pid_t pid, int options, Handler handler) {
    std::lock_guard guard(serviceMutex);
    if (!fixture || !fixture->accepts || options != kDiagnosticsOption) {
        return false;
    }
    Fixture answer = *fixture;
    std::erase_if(answer.processes, [pid](const Process& p) { return p.pid != pid; });
    ++deliveriesRunning;
    std::thread(deliver, std::move(answer), std::move(handler), releases).detach();
    return true;
}

std::optional<std::uint64_t> ActivityTracing::activityForThread(const Process& process,
                                                                std::uint32_t,
                                                                std::uint64_t threadID) {
    auto found = process.runningActivityByThread.find(threadID);
    if (found == process.runningActivityByThread.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<ActivityTracing::TraceMessage> ActivityTracing::messagesForActivity(
    const Process& process, std::uint64_t activityID, std::uint64_t threadID) {
    auto found = process.activityMessages.find({activityID, threadID});
    return found == process.activityMessages.end() ? std::vector<TraceMessage>{} : found->second;
}

void ActivityTracing::useFixtureForTesting(Fixture given) {
    std::lock_guard guard(serviceMutex);
    fixture = std::move(given);
}

void ActivityTracing::releaseForTesting() {
    {
        std::lock_guard guard(serviceMutex);
        ++releases;
    }
    changed.notify_all();
}

void ActivityTracing::waitForDeliveriesForTesting() {
    std::unique_lock lock(serviceMutex);
    changed.wait(lock, [] { return deliveriesRunning == 0; });
}

void ActivityTracing::useRealForTesting() {
    releaseForTesting();
    waitForDeliveriesForTesting();
    std::lock_guard guard(serviceMutex);
    fixture.reset();
}

}  // namespace orvo
