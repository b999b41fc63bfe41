/*
 * Answers log queries from one optional fixture; without it the store is empty and not in memory.
 * A mutex guards the fixture and a release counter, and a query on a blocking fixture sleeps until
 * the counter moves or the time limit passes.
 */
#include "platform/kernel/LogStore.h"

#include <condition_variable>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex storeMutex;
std::condition_variable released;
std::optional<LogStore::Fixture> fixture ORVO_GUARDED_BY(storeMutex);
std::uint64_t releaseGeneration ORVO_GUARDED_BY(storeMutex) = 0;

}  // namespace

bool LogStore::isInMemory() {
    MutexLock guard(storeMutex);
    return fixture && fixture->inMemory;
}

std::vector<LogStore::Message> LogStore::query(std::optional<pid_t> pid,
                                               std::optional<std::size_t> newest) {
    MutexLock lock(storeMutex);
    if (!fixture) {
        return {};
    }
    if (fixture->block.count() > 0) {
        // Waits for a change from the number seen here: a release from 3 to 4 frees the queries
        // already waiting, while a later query starts from 4 and blocks anew.
        std::uint64_t generation = releaseGeneration;
        released.wait_for(lock.native(), fixture->block, [&]() ORVO_REQUIRES(storeMutex) {
            return releaseGeneration != generation;
        });
        // Waiting gives up the mutex, so useRealForTesting() may have removed the fixture
        // meanwhile.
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
    // With 5 matches and a newest of 2, the first 3 are erased.
    if (newest && found.size() > *newest) {
        found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(*newest));
    }
    return found;
}

void LogStore::useFixtureForTesting(Fixture given) {
    MutexLock guard(storeMutex);
    fixture = std::move(given);
}

void LogStore::releaseBlockedQueriesForTesting() {
    {
        MutexLock guard(storeMutex);
        ++releaseGeneration;
    }
    released.notify_all();
}

void LogStore::useRealForTesting() {
    {
        MutexLock guard(storeMutex);
        fixture.reset();
        ++releaseGeneration;
    }
    released.notify_all();
}

}  // namespace orvo
