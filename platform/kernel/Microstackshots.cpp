/*
 * Plays the kernel's sampling call from a fixture that holds the bytes, a countdown of forced
 * failures and a log of buffer sizes. One mutex covers each call, since take() itself changes the
 * countdown and the log.
 */
#include "platform/kernel/Microstackshots.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

struct Fixture {
    std::string bytes;
    int tooSmallAnswers = 0;
    std::vector<std::size_t> sizes;
};

Mutex fixtureMutex;
std::optional<Fixture> fixture ORVO_GUARDED_BY(fixtureMutex);

Error failure(int code) {
    return Error{kPosixErrorDomain,
                 code,
                 {{kLocalizedDescriptionKey, Value(std::string(std::strerror(code)))}}};
}

}  // namespace

Result<std::size_t> Microstackshots::take(pid_t, std::uint32_t flags, std::uint8_t* buffer,
                                          std::size_t size) {
    MutexLock guard(fixtureMutex);
    // Checked before the arguments, so without a fixture even a bad call gets ENOTSUP, not EINVAL.
    if (!fixture) {
        return failure(ENOTSUP);
    }
    if (!buffer || flags != kFlagMicrostackshots) {
        return failure(EINVAL);
    }
    // Recorded before the size is judged, so a caller's failed attempts show in the log too; calls
    // refused with EINVAL do not.
    fixture->sizes.push_back(size);
    // With a countdown of 2, the first two valid calls fail however large their buffers are.
    if (fixture->tooSmallAnswers > 0 || size < fixture->bytes.size()) {
        --fixture->tooSmallAnswers;
        return failure(ENOSPC);
    }
    std::memcpy(buffer, fixture->bytes.data(), fixture->bytes.size());
    return fixture->bytes.size();
}

void Microstackshots::useFixtureForTesting(std::string bytes, int tooSmallAnswers) {
    MutexLock guard(fixtureMutex);
    fixture = Fixture{std::move(bytes), tooSmallAnswers, {}};
}

std::vector<std::size_t> Microstackshots::requestedSizesForTesting() {
    MutexLock guard(fixtureMutex);
    return fixture ? fixture->sizes : std::vector<std::size_t>{};
}

void Microstackshots::useRealForTesting() {
    MutexLock guard(fixtureMutex);
    fixture.reset();
}

}  // namespace orvo
