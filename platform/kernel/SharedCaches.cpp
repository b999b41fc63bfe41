/*
 * Keeps one process-wide list of caches, empty at start, and hands out copies made under a mutex,
 * so a caller's list stays unchanged when a test later replaces or clears the fixture.
 */
#include "platform/kernel/SharedCaches.h"

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex fixtureMutex;
std::vector<SharedCaches::Cache> fixture ORVO_GUARDED_BY(fixtureMutex);

}  // namespace

std::vector<SharedCaches::Cache> SharedCaches::list() {
    MutexLock guard(fixtureMutex);
    return fixture;
}

void SharedCaches::useFixtureForTesting(std::vector<Cache> caches) {
    MutexLock guard(fixtureMutex);
    fixture = std::move(caches);
}

void SharedCaches::useRealForTesting() {
    MutexLock guard(fixtureMutex);
    fixture.clear();
}

}  // namespace orvo
