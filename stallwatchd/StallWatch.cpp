/*
 * Creates the shared state on first use and, in reset(), frees the watch list and heartbeat
 * mappings under their lock before returning the other fields to start values.
 */
#include "stallwatchd/StallWatch.h"

#include "platform/dispatch/MutexLock.h"

namespace stallwatch {

StallWatch& StallWatch::shared() {
    static auto* state = new StallWatch();  // lives for the process
    return *state;
}

void StallWatch::reset() {
    {
        orvo::MutexLock guard(watchListLock);
        while (watchList) {
            // std::exchange() moves the head on to the next entry before the old head is deleted,
            // so no freed entry is read.
            delete std::exchange(watchList, watchList->next);
        }
        for (auto& heartbeat : heartbeats) {
            heartbeat.reset();
        }
    }
    incidentUUID.reset();
    stringsBlockOffset = 0;
    stateFile.reset();
    isInternalBuild = false;
    trackingDisabled = false;
    hangIsLaunch = false;
    takeStackshots = false;
    __taking_stackshot = 0;
    msPerTick = 0;
    hangDurationMs = 0;
    hangSlotIndex = 0;
    max_reports = 4;
    reports_ok = 4;
    report_period = 86'400'000'000ULL;
    last_stackshot_time = 0;
    runloopDuration = 300.0;
    launchDuration = 1200.0;
    headerStrings = {};
}

}  // namespace stallwatch
