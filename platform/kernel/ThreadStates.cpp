/*
 * Answers queries about a thread from an in-memory map that tests install; with no map installed,
 * each query fails with ENOTSUP. Both queries go through find(), which takes the lock and copies
 * the entry out, so they work on their own copy after the lock is released.
 */
#include "platform/kernel/ThreadStates.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex threadsMutex;
std::optional<ThreadStates::Threads> fixture ORVO_GUARDED_BY(threadsMutex);

Error failure(int code) {
    return Error{kPosixErrorDomain,
                 code,
                 {{kLocalizedDescriptionKey, Value(std::string(std::strerror(code)))}}};
}

Result<ThreadStates::Thread> find(std::uint32_t task, std::uint32_t thread) {
    MutexLock guard(threadsMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    // The key is the pair, so a known thread number under another task is ESRCH too.
    auto found = fixture->find({task, thread});
    if (found == fixture->end()) {
        return failure(ESRCH);
    }
    return found->second;
}

}  // namespace

Result<std::vector<std::uint32_t>> ThreadStates::state(std::uint32_t task, std::uint32_t thread,
                                                       std::int32_t, std::uint32_t count) {
    auto found = find(task, thread);
    if (!found) {
        return found.error();
    }
    std::vector<std::uint32_t> words = found->state;
    // The count is an upper bound: of 10 stored words, a count of 4 gives the first 4 and a count
    // of 17 gives all 10.
    if (words.size() > count) {
        words.resize(count);
    }
    return words;
}

Result<std::uint64_t> ThreadStates::identifier(std::uint32_t task, std::uint32_t thread) {
    auto found = find(task, thread);
    if (!found) {
        return found.error();
    }
    return found->identifier;
}

void ThreadStates::useFixtureForTesting(Threads threads) {
    MutexLock guard(threadsMutex);
    fixture = std::move(threads);
}

void ThreadStates::useRealForTesting() {
    MutexLock guard(threadsMutex);
    // Not the same as an empty map, for which lookups would fail with ESRCH.
    fixture.reset();
}

}  // namespace orvo
