/*
 * Collects trace points in one process-wide list while a recording is on. The flag is read without
 * the lock to keep idle calls cheap; the list itself is touched only under the mutex.
 */
#include "platform/kernel/TracePoints.h"

#include <atomic>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

std::atomic<bool> recording{false};
Mutex pointsMutex;
std::vector<TracePoints::Point> points ORVO_GUARDED_BY(pointsMutex);

}  // namespace

void TracePoints::emit(std::uint32_t code, std::uint64_t a1, std::uint64_t a2, std::uint64_t a3,
                       std::uint64_t a4) {
    if (!recording.load(std::memory_order_relaxed)) {
        return;
    }
    MutexLock guard(pointsMutex);
    points.push_back({code, {a1, a2, a3, a4}});
}

void TracePoints::startRecording() {
    MutexLock guard(pointsMutex);
    // Drops what an earlier recording left before new points are let in.
    points.clear();
    recording = true;
}

std::vector<TracePoints::Point> TracePoints::stopRecording() {
    MutexLock guard(pointsMutex);
    recording = false;
    return std::move(points);
}

}  // namespace orvo
