#include "platform/kernel/SharedCaches.h"

#include <mutex>

namespace orvo {

namespace {

std::mutex fixtureMutex;
std::vector<SharedCaches::Cache> fixture;  // guarded by fixtureMutex

}  // namespace

std::vector<SharedCaches::Cache> SharedCaches::list() {
    std::lock_guard guard(fixtureMutex);
    return fixture;
}

void SharedCaches::useFixtureForTesting(std::vector<Cache> caches) {
    std::lock_guard guard(fixtureMutex);
    fixture = std::move(caches);
}

void SharedCaches::useRealForTesting() {
    std::lock_guard guard(fixtureMutex);
    fixture.clear();
}

}  // namespace orvo
