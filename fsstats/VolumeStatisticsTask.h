// VolumeStatisticsTask: measures the data volume while the device stays locked and returns the
// figures as statistics keys ("com.tolvane.FileSystemInfo." and a name).
//
// gatherVolumeStatistics() stores the five volume keys (FilesCount and DirectoriesCount from the
// volume counts, MetadataMB, TotalSize and TotalFreeSize when the volume statistics and the
// type-1 request succeed), then runs one worker thread to its end and returns what was measured.
// The worker watches the lock state (the named notification "com.tolvane.draymoor.lockstate",
// or "com.tolvane.quennet.backgroundstate" on the set-top box) on its serial queue
// "com.tolvane.FSInfo" and issues the eleven information requests in order while the device stays
// locked (state not 0); an unlock clears the run flag and sends the worker SIGUSR1, which ends a
// blocking request (the provider's Interruption). Requests that fail are skipped; a run cut short
// reports what it has.
//
// Values are 64-bit: sums, products and rounding never wrap (rounding saturates). The SIGUSR1
// handler only sets a flag; the worker logs "SIGUSR1 received by TID(%u)\n" after the request.
// The worker blocks SIGUSR1 except inside Interruption::waitReadable(), so a stop sent between
// the flag check and the blocking wait is never lost. The worker's thread is known to the
// lock-state handler only under a lock, and the worker removes its registration and drains its
// queue before it ends, so no signal reaches a thread that is gone.
//
// Threads: one gather at a time per task (the activity's thread); logs go to the system log
// ("Plaxen", notice level).
#pragma once

#include "platform/dispatch/Mutex.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fsstats/FileSystemInfoProvider.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NamedNotification.h"
#include "platform/syslog/SystemLog.h"

inline constexpr const char* kFileSystemInfoKeyPrefix = "com.tolvane.FileSystemInfo.";
inline constexpr const char* kLockStateNotification = "com.tolvane.draymoor.lockstate";
inline constexpr const char* kBackgroundStateNotification = "com.tolvane.quennet.backgroundstate";
inline constexpr const char* kWorkerQueueLabel = "com.tolvane.FSInfo";

class VolumeStatisticsTask {
public:
    using Statistics = std::map<std::string, std::int64_t>;

    // `volume` is the folder measured (the device's "/private/var"); `deviceClass` picks the
    // watched notification.
    VolumeStatisticsTask(std::shared_ptr<FileSystemInfoProvider> provider, std::string volume,
                         std::string deviceClass);
    VolumeStatisticsTask(const VolumeStatisticsTask&) = delete;
    VolumeStatisticsTask& operator=(const VolumeStatisticsTask&) = delete;

    Statistics gatherVolumeStatistics();

    // The notification this task watches.
    const char* watchedNotification() const;

private:
    class WorkerInterruption;

    void gatherVolumeKeys(Statistics& statistics);
    void volumeStatisticsWorker(Statistics& statistics);
    orvo::Status registerLockStateWatch(const std::shared_ptr<orvo::Queue>& queue);
    void lockStateChanged(std::uint64_t state);
    void issueRequests(Statistics& statistics, const Interruption& interruption);
    // 0 or the errno of the request; logs a SIGUSR1 that arrived during it.
    int queryVolumeInfo(std::uint32_t type, const Interruption& interruption);
    void endWorker(const std::shared_ptr<orvo::Queue>& queue);

    const std::shared_ptr<FileSystemInfoProvider> provider_;
    const std::string volume_;
    const std::string deviceClass_;
    const orvo::SystemLog log_{"Plaxen"};

    std::atomic<bool> run_{false};
    std::atomic<bool> abort_{false};
    orvo::Mutex workerMutex_;
    std::optional<pthread_t> worker_ ORVO_GUARDED_BY(workerMutex_);
    std::unique_ptr<orvo::NamedNotification::Registration> registration_;  // worker queue only
    FileSystemInfoRequest request_;                                        // worker only
};
