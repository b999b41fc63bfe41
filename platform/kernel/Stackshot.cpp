/*
 * Copies a stackshot into the caller's buffer, taken either from a test fixture or from
 * ProcStackshot. The fixture is copied under the mutex and the lock is dropped before a capture
 * starts, so a slow one does not hold up other callers. Both sources are given the buffer's size,
 * because the final copy does no check of its own.
 */
#include "platform/kernel/Stackshot.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/ProcStackshot.h"
#include "platform/kernel/StackshotRecords.h"

namespace orvo {

namespace {

struct Fixture {
    std::string bytes;
    bool tooSmall = false;
    int tooSmallAnswers = 0;  // answers left that say the buffer is too small
};

Mutex fixtureMutex;
std::optional<Fixture> fixture ORVO_GUARDED_BY(fixtureMutex);

Error failure(int code, const char* what) {
    return Error{
        kPosixErrorDomain,
        code,
        {{kLocalizedDescriptionKey, Value(std::string(what) + ": " + std::strerror(code))}}};
}

}  // namespace

Result<Stackshot::Capture> Stackshot::take(std::uint8_t* buffer, std::size_t size,
                                           const std::vector<pid_t>& unwind) {
    if (!buffer) {
        return failure(EINVAL, "stackshot");
    }
    std::optional<Fixture> chosen;
    {
        MutexLock guard(fixtureMutex);
        chosen = fixture;
        // The copy above keeps the count from before this decrement: with tooSmallAnswers 2, two
        // calls see 2 and 1 and fail, and the third sees 0 and gets the bytes.
        if (fixture && fixture->tooSmallAnswers > 0) {
            --fixture->tooSmallAnswers;
        }
    }
    std::string bytes;
    Capture capture;
    if (chosen) {
        if (chosen->tooSmall || chosen->tooSmallAnswers > 0) {
            return failure(ENOSPC, "stackshot");
        }
        bytes = chosen->bytes.substr(0, size);
    } else {
        bytes = detail::ProcStackshot::take(size, unwind, capture.note);
        // A result no longer than the memory record holds no task record, so it counts as a buffer
        // that is too small.
        if (bytes.size() <= stackshot::kMemoryRecordSize) {
            return failure(ENOSPC, "stackshot");  // not even one process fits
        }
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    capture.size = bytes.size();
    return capture;
}

void Stackshot::useFixtureForTesting(std::string bytes, bool tooSmall) {
    MutexLock guard(fixtureMutex);
    fixture = Fixture{std::move(bytes), tooSmall};
}

void Stackshot::useFixtureAfterTooSmallForTesting(std::string bytes, int tooSmallAnswers) {
    MutexLock guard(fixtureMutex);
    fixture = Fixture{std::move(bytes), false, tooSmallAnswers};
}

void Stackshot::useRealForTesting() {
    MutexLock guard(fixtureMutex);
    fixture.reset();
}

}  // namespace orvo
