#include "platform/kernel/LogStore.h"

#include <condition_variable>
#include <mutex>

namespace orvo {

namespace {

std::mutex storeMutex;
std::condition_variable released;
std::optional<LogStore::Fixture> fixture;  // guarded by storeMutex
std::uint64_t releaseGeneration = 0;       // guarded by storeMutex

}  // namespace

bool LogStore::isInMemory() {
    std::lock_guard guard(storeMutex);
    return fixture && fixture->inMemory;
}

std::vector<LogStore::Message> LogStore::query(std::optional<pid_t> pid,
                                               std::optional<std::size_t> newest) {
    std::unique_lock lock(storeMutex);
    if (!fixture) {
        return {};
    }
    if (fixture->block.count() > 0) {
        std::uint64_t generation = releaseGeneration;
        released.wait_for(lock, fixture->block, [&] { return releaseGeneration != generation; });
        if (!fixture) {
            return {};
        }
    }
    std::vector<Message> found;
    for (const Message& message : fixture->messages) {
        if (!pid || message.pid == *pid) {
            found.push_back(message);
        }
    }
    if (newest && found.size() > *newest) {
        found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(*newest));
    }
    return found;
}

void LogStore::useFixtureForTesting(Fixture given) {
    std::lock_guard guard(storeMutex);
    fixture = std::move(given);
}

void LogStore::releaseBlockedQueriesForTesting() {
    {
        std::lock_guard guard(storeMutex);
        ++releaseGeneration;
    }
    released.notify_all();
}

void LogStore::useRealForTesting() {
    {
        std::lock_guard guard(storeMutex);
        fixture.reset();
        ++releaseGeneration;
    }
    released.notify_all();
}

}  // namespace orvo
