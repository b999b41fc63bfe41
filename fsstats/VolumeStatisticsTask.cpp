/*
 * Collects the figures of one volume into a map. gatherVolumeStatistics() fills the volume keys on
 * the calling thread, then starts a worker for the other requests and joins it, so the map has one
 * writer at a time. Meanwhile a notification handler on its own queue may clear run_ and send
 * SIGUSR1 to the worker. The requests share the buffer request_, so an answer must be read before
 * the next request. A failure or a stop leaves keys out but keeps those already stored.
 */
#include "fsstats/VolumeStatisticsTask.h"

#include "platform/dispatch/MutexLock.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>

#include "fsstats/StatisticsArithmetic.h"
#include "platform/core/StringFormat.h"

namespace {

// Set by the SIGUSR1 handler, read and cleared by the worker; lock-free, so safe in a handler.
constexpr int kNoticeLevel = 5;  // syslog notice

std::atomic<bool> stopSignalReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void workerSignalHandler(int) {
    stopSignalReceived.store(true);
}

// The handler is set for the whole process and stays installed after the worker ends.
void installSignalHandler() {
    struct sigaction action {};
    action.sa_handler = &workerSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking request is interrupted, not restarted
    ::sigaction(SIGUSR1, &action, nullptr);
}

// A plain cast would turn values above 2^63 - 1 negative.
std::int64_t clamped(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > kMax ? kMax : value);
}

// (a × b) >> 20 without overflow, saturated at 2^64 - 1.
std::uint64_t megabytes(std::uint64_t a, std::uint64_t b) {
    // For example, 4096-byte blocks times 262144 blocks are 2^30 bytes, which gives 1024.
    const auto product = (static_cast<unsigned __int128>(a) * b) >> 20;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    return product > kMax ? kMax : static_cast<std::uint64_t>(product);
}

// The gather's own type-1 request runs on the activity's thread, which no unlock stops.
class NeverInterrupted : public Interruption {
public:
    bool requested() const override { return false; }
    int waitReadable(int fd) const override {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, -1) < 0 ? errno : 0;
    }
};

}  // namespace

// Stops when the run flag is cleared; waits with SIGUSR1 unblocked only inside ppoll.
class VolumeStatisticsTask::WorkerInterruption : public Interruption {
public:
    // Must run on the worker after SIGUSR1 has been blocked there: with a null set pthread_sigmask
    // only reads the calling thread's mask, and the wait uses that mask without SIGUSR1.
    explicit WorkerInterruption(const std::atomic<bool>& run) : run_(run) {
        pthread_sigmask(SIG_SETMASK, nullptr, &waitMask_);
        sigdelset(&waitMask_, SIGUSR1);
    }
    bool requested() const override { return !run_.load(); }
    int waitReadable(int fd) const override {
        if (requested()) {
            return EINTR;
        }
        pollfd entry{fd, POLLIN, 0};
        // A signal sent after the check above stays pending while it is blocked. ppoll swaps the
        // mask as it begins to wait, so that signal ends the wait with EINTR instead of being
        // lost.
        return ::ppoll(&entry, 1, nullptr, &waitMask_) < 0 ? errno : 0;
    }

private:
    const std::atomic<bool>& run_;
    sigset_t waitMask_{};
};

VolumeStatisticsTask::VolumeStatisticsTask(std::shared_ptr<FileSystemInfoProvider> provider,
                                           std::string volume, std::string deviceClass)
    : provider_(std::move(provider)),
      volume_(std::move(volume)),
      deviceClass_(std::move(deviceClass)) {}

// Other device classes, the empty one included, get the lock state.
const char* VolumeStatisticsTask::watchedNotification() const {
    return deviceClass_ == "Quennet" ? kBackgroundStateNotification : kLockStateNotification;
}

VolumeStatisticsTask::Statistics VolumeStatisticsTask::gatherVolumeStatistics() {
    Statistics statistics;
    // With TreeWalkProvider the whole walk happens in here, where nothing stops it, and the
    // worker's requests reuse its totals.
    gatherVolumeKeys(statistics);
    abort_ = false;
    {
        orvo::MutexLock lock(workerMutex_);
        worker_.reset();
    }
    std::thread worker([this, &statistics] { volumeStatisticsWorker(statistics); });
    worker.join();
    orvo::MutexLock lock(workerMutex_);
    worker_.reset();
    return statistics;
}

void VolumeStatisticsTask::gatherVolumeKeys(Statistics& statistics) {
    const auto counts = provider_->volumeCounts(volume_);
    if (!counts) {
        return;
    }
    const std::string prefix = kFileSystemInfoKeyPrefix;
    statistics[prefix + "FilesCount"] = clamped(roundToSignificantDigits(counts->files, 3));
    statistics[prefix + "DirectoriesCount"] =
        clamped(roundToSignificantDigits(counts->directories, 3));
    const auto volume = provider_->volumeStatistics(volume_);
    // Type 1 is asked only when the block size is known; if either fails, the two counts stay and
    // the three sizes are left out.
    if (!volume || queryVolumeInfo(1, NeverInterrupted()) != 0) {
        return;
    }
    std::uint64_t metadataBlocks = 0;
    for (std::size_t j = 0; j < 5; ++j) {
        metadataBlocks += request_.word(j);
    }
    // 300000 blocks of 4096 bytes make 1171, reported as 1200; the two sizes below keep all their
    // digits.
    statistics[prefix + "MetadataMB"] =
        clamped(roundToSignificantDigits(megabytes(metadataBlocks, volume->blockSize), 2));
    statistics[prefix + "TotalFreeSize"] =
        clamped(megabytes(volume->blockSize, volume->freeBlocks));
    statistics[prefix + "TotalSize"] = clamped(megabytes(volume->blockSize, volume->totalBlocks));
}

void VolumeStatisticsTask::volumeStatisticsWorker(Statistics& statistics) {
    // The handler and the blocked mask must be in place before worker_ is set, because
    // lockStateChanged() signals the thread it finds there and the default action of SIGUSR1 ends
    // the process.
    installSignalHandler();
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignal, nullptr);
    stopSignalReceived = false;
    {
        orvo::MutexLock lock(workerMutex_);
        worker_ = pthread_self();
    }
    const auto queue = orvo::Queue::makeSerial(kWorkerQueueLabel);
    if (!queue) {
        orvo::MutexLock lock(workerMutex_);
        worker_.reset();
        return;
    }
    // Must come before the registration, which may clear it at once.
    run_ = true;
    // A failed registration leaves the worker running unwatched.
    [[maybe_unused]] const auto watched = registerLockStateWatch(queue);
    if (run_) {
        const WorkerInterruption interruption(run_);
        issueRequests(statistics, interruption);
    }
    endWorker(queue);
}

void VolumeStatisticsTask::endWorker(const std::shared_ptr<orvo::Queue>& queue) {
    // The registration goes on its queue's thread, so no handler runs after this; then the
    // queue is drained, and only then is the worker forgotten.
    queue->sync([this] { registration_.reset(); });
    queue->sync([] {});
    orvo::MutexLock lock(workerMutex_);
    worker_.reset();
}

orvo::Status VolumeStatisticsTask::registerLockStateWatch(
    const std::shared_ptr<orvo::Queue>& queue) {
    const char* name = watchedNotification();
    auto registration = orvo::NamedNotification::registerOn(
        name, queue, [this](std::uint64_t state) { lockStateChanged(state); });
    if (!registration) {
        return registration.error();
    }
    // Assigned on the serial queue, like the reset in endWorker(), so no handler runs at the same
    // time.
    queue->sync([this, &registration] { registration_ = std::move(*registration); });
    // Read after registering, so a change in between reaches the handler or shows up here. No
    // signal is needed, as this runs on the worker itself before its first request.
    const auto state = orvo::NamedNotification::state(name);
    if (state && *state == 0) {
        run_ = false;
    }
    return orvo::Status::success();
}

// The first state of 0 ends this gather for good: abort_ makes later calls return early, and a
// nonzero state does not set run_ again.
void VolumeStatisticsTask::lockStateChanged(std::uint64_t state) {
    if (abort_.load() || state != 0) {
        return;
    }
    abort_ = true;
    // Cleared before the signal, so a worker woken by it finds requested() true.
    run_ = false;
    // Held across pthread_kill() so that endWorker() cannot clear worker_ and let the thread end
    // in between.
    orvo::MutexLock lock(workerMutex_);
    if (worker_) {
        ::pthread_kill(*worker_, SIGUSR1);
    }
}

int VolumeStatisticsTask::queryVolumeInfo(std::uint32_t type, const Interruption& interruption) {
    request_.prepare(type);
    const int result = provider_->query(volume_, request_, interruption);
    // Reads and clears the flag in one step, so the same signal is not logged again by the next
    // request.
    if (stopSignalReceived.exchange(false)) {
        log_.send(kNoticeLevel, orvo::formatString("SIGUSR1 received by TID(%u)\n",
                                                   static_cast<unsigned>(::gettid())));
    }
    return result;
}

void VolumeStatisticsTask::issueRequests(Statistics& statistics, const Interruption& interruption) {
    char key[255];
    const auto store = [&](const char* format, int number, std::uint64_t value) {
        std::snprintf(key, sizeof key, "%s", kFileSystemInfoKeyPrefix);
        const auto used = std::char_traits<char>::length(key);
        // A name without %d ignores the number.
        std::snprintf(key + used, sizeof key - used, format, number);
        statistics[key] = clamped(value);
    };
    const auto words = [&](std::uint32_t type, std::initializer_list<const char*> names,
                           std::initializer_list<std::size_t> indexes, bool rounded, bool first) {
        // The first request skips the check because the worker has just made it. indexes runs in
        // step with names and must not be shorter; type 3 uses it to pass over word 2.
        if ((!first && !run_) || queryVolumeInfo(type, interruption) != 0) {
            return;
        }
        auto index = indexes.begin();
        for (const char* name : names) {
            const std::uint64_t word = request_.word(*index++);
            store(name, 0, rounded ? roundToSignificantDigits(word, 2) : word);
        }
    };
    words(2, {"dataExtents", "catalogExtents", "allocationExtents", "attributeExtents"},
          {0, 1, 2, 3}, true, true);
    words(3, {"PercentFreeExtents", "PercentFreeCatalog", "PercentFreeAttributes"}, {0, 1, 3},
          false, false);
    if (run_ && queryVolumeInfo(11, interruption) == 0) {
        for (int i = 1; i <= 6; ++i) {
            store("FilesClass%d", i, roundToSignificantDigits(request_.word(i - 1), 2));
        }
    }
    for (const auto& histogram : histogramFolds()) {
        if (!run_) {
            return;
        }
        // An error skips this histogram only; a stop is noticed by the check in the next round.
        if (queryVolumeInfo(histogram.type, interruption) != 0) {
            continue;
        }
        // Slots are stored unrounded and numbered from 1: a 5000-byte file falls in bucket 13,
        // which begins slot 13 of FileSize.
        const auto slots = fold(histogram, request_);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            store(histogram.keyFormat, static_cast<int>(i + 1), slots[i]);
        }
    }
}
