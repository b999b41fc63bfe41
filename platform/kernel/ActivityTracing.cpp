/*
 * Answers diagnostics requests from an installed fixture, and refuses them when there is none. An
 * accepted request copies the fixture, counts itself in deliveriesRunning and starts a detached
 * thread that holds the answer back, calls the handler and then uncounts itself. One condition
 * variable, changed, serves both the held-back deliveries and whoever waits for them to finish.
 */
#include "platform/kernel/ActivityTracing.h"

#include <condition_variable>
#include <thread>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex serviceMutex;
std::condition_variable changed;
std::optional<ActivityTracing::Fixture> fixture ORVO_GUARDED_BY(serviceMutex);
std::uint64_t releases ORVO_GUARDED_BY(serviceMutex) = 0;
int deliveriesRunning ORVO_GUARDED_BY(serviceMutex) = 0;

void deliver(ActivityTracing::Fixture answer, ActivityTracing::Handler handler,
             std::uint64_t seen) {
    {
        MutexLock lock(serviceMutex);
        // Ends early only for a release made after the request: with seen at 4, the next release
        // makes releases 5 and the wait is over, even if it came before this thread got here.
        changed.wait_for(lock.native(), answer.holdBack,
                         [&]() ORVO_REQUIRES(serviceMutex) { return releases != seen; });
    }
    // Called without the lock, so a handler may make a new request or a long one may run without
    // blocking other callers.
    handler(answer.error, answer.processes);
    {
        MutexLock guard(serviceMutex);
        --deliveriesRunning;
    }
    changed.notify_all();
}

}  // namespace

bool ActivityTracing::requestDiagnostics(pid_t pid, int options, Handler handler) {
    MutexLock guard(serviceMutex);
    if (!fixture || !fixture->accepts || options != kDiagnosticsOption) {
        return false;
    }
    Fixture answer = *fixture;
    // A pid without records still counts as accepted: the handler then gets an empty list.
    std::erase_if(answer.processes, [pid](const Process& p) { return p.pid != pid; });
    // Counted before the thread starts, so a wait begun right after this call cannot see zero and
    // miss the delivery.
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
    MutexLock guard(serviceMutex);
    fixture = std::move(given);
}

void ActivityTracing::releaseForTesting() {
    {
        MutexLock guard(serviceMutex);
        ++releases;
    }
    changed.notify_all();
}

// Must not be called from a handler, whose own delivery is still counted until it returns.
void ActivityTracing::waitForDeliveriesForTesting() {
    MutexLock lock(serviceMutex);
    changed.wait(lock.native(),
                 []() ORVO_REQUIRES(serviceMutex) { return deliveriesRunning == 0; });
}

void ActivityTracing::useRealForTesting() {
    // Releasing first cuts short any hold-back that the wait would otherwise sit through. Both
    // calls lock serviceMutex themselves, so it is taken only afterwards.
    releaseForTesting();
    waitForDeliveriesForTesting();
    MutexLock guard(serviceMutex);
    fixture.reset();
}

}  // namespace orvo
