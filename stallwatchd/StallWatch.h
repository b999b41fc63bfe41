// The daemon's process-wide state: the mapped state file, the watch list, the preferences' effect
// and the hang fields shared with the hang thread.
//
// One instance (StallWatch::shared()), made by the daemon's start-up; tests make their own with
// reset(). Threads: the main thread writes the slots and the fields; the watch list is guarded by
// watchListLock; the hang thread reads the slots and the atomic fields after the semaphore hands
// an episode over (see HangTimer and the episode's thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/ThreadSafety.h"
#include "platform/ipc/SharedRegion.h"
#include "stallwatchd/HeaderStrings.h"
#include "stallwatchd/StateFile.h"

namespace stallwatch {

struct watch_entry {
    watch_entry* next;
    std::int32_t slotIndex;
};

struct StallWatch {
    static StallWatch& shared();
    // Drops every watch and returns the fields to their start values (for a fresh start in tests).
    void reset();

    std::optional<StateFile> stateFile;

    bool isInternalBuild = false;
    std::atomic<bool> trackingDisabled{false};
    std::atomic<bool> hangIsLaunch{false};
    std::atomic<bool> takeStackshots{false};
    std::atomic<std::uint32_t> __taking_stackshot{0};
    double msPerTick = 0;
    std::atomic<double> hangDurationMs{0};
    std::atomic<std::int64_t> hangSlotIndex{0};
    std::uint64_t max_reports = 4;
    std::atomic<std::uint64_t> reports_ok{4};
    std::uint64_t report_period = 86'400'000'000ULL;
    std::uint64_t last_stackshot_time = 0;
    std::atomic<double> runloopDuration{300.0};
    std::atomic<double> launchDuration{1200.0};

    HeaderStrings headerStrings;

    orvo::Mutex watchListLock;  // stands in for the spin lock
    watch_entry* watchList ORVO_GUARDED_BY(watchListLock) = nullptr;

    // The heartbeat mappings behind the slots' addresses, released when a slot stops watching or
    // a newer region replaces them. The hang thread holds copies while it reads them, so a
    // mapping outlives a stop that happens meanwhile.
    std::shared_ptr<orvo::SharedRegion> heartbeats[kMaxSlots] ORVO_GUARDED_BY(watchListLock);

    // The capture being written (hang thread).
    std::optional<std::string> incidentUUID;
    std::int64_t stringsBlockOffset = 0;
    orvo::Mutex activeCaptureLock;
    std::string activeCapture ORVO_GUARDED_BY(activeCaptureLock);  // empty between episodes
};

}  // namespace stallwatch
