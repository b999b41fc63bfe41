/*
 * Plays the trace facility from an installed fixture, with one mutex over the fixture, the read
 * position and the log of calls. Without a fixture the operations fail with ENOTSUP. With one, the
 * enabling and background calls are only logged and do not affect which events are read.
 */
#include "platform/kernel/KernelTraceControl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex controlMutex;
std::optional<KernelTraceControl::Fixture> fixture ORVO_GUARDED_BY(controlMutex);
// Index of the first event not yet handed out. It never passes the end of the fixture's events, so
// the subtraction in readEvents() cannot wrap below zero.
std::size_t nextEvent ORVO_GUARDED_BY(controlMutex) = 0;
KernelTraceControl::Calls calls ORVO_GUARDED_BY(controlMutex);

Error failure(int code) {
    return Error{
        kPosixErrorDomain,
        code,
        {{kLocalizedDescriptionKey, Value(std::string("kernel trace: ") + std::strerror(code))}}};
}

}  // namespace

Result<KernelTraceControl::BufferInfo> KernelTraceControl::bufferInfo() {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    // Tested after the missing fixture, so that ENOTSUP means no facility and EINVAL a facility
    // without this information.
    if (!fixture->info) {
        return failure(EINVAL);
    }
    return *fixture->info;
}

Result<std::vector<KernelTraceControl::ThreadMapEntry>> KernelTraceControl::threadMap(
    std::size_t room) {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    if (!fixture->threadMap) {
        return failure(EINVAL);
    }
    std::vector<ThreadMapEntry> map = *fixture->threadMap;
    // Cuts the copy, not the fixture: a later call with more room still gets the full map.
    if (map.size() > room) {
        map.resize(room);
    }
    return map;
}

Status KernelTraceControl::setEnabled(bool enabled) {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    calls.enable.push_back(enabled);
    return Status::success();
}

Result<std::vector<KernelTraceControl::Event>> KernelTraceControl::readEvents(std::size_t room) {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    // Returns before nextEvent moves, so a failing read consumes no events.
    if (fixture->readFailure != 0) {
        return failure(fixture->readFailure);
    }
    // The smallest of the three limits wins. With 2500 events, eventsPerRead 1000 and room 4096,
    // successive reads give 1000, 1000, 500 and then 0, the empty list that marks the end.
    std::size_t count =
        std::min({room, fixture->eventsPerRead, fixture->events.size() - nextEvent});
    std::vector<Event> events(
        fixture->events.begin() + static_cast<std::ptrdiff_t>(nextEvent),
        fixture->events.begin() + static_cast<std::ptrdiff_t>(nextEvent + count));
    nextEvent += count;
    return events;
}

Status KernelTraceControl::enableBackgroundTrace(std::int32_t bufferCount) {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    calls.backgroundOn.push_back(bufferCount);
    return Status::success();
}

Status KernelTraceControl::disableBackgroundTrace() {
    MutexLock guard(controlMutex);
    if (!fixture) {
        return failure(ENOTSUP);
    }
    ++calls.backgroundOff;
    return Status::success();
}

bool KernelTraceControl::isDailyUseDeviceWithHangTracing() {
    MutexLock guard(controlMutex);
    return fixture && fixture->dailyUseWithHangTracing;
}

void KernelTraceControl::useFixtureForTesting(Fixture given) {
    MutexLock guard(controlMutex);
    fixture = std::move(given);
    // The position and the log belong to the previous fixture; a position kept from a longer event
    // list could lie beyond the new one's end.
    nextEvent = 0;
    calls = {};
}

// Returns a copy of the log. Read it before useRealForTesting() or a new fixture, since both clear
// it.
KernelTraceControl::Calls KernelTraceControl::fixtureCallsForTesting() {
    MutexLock guard(controlMutex);
    return calls;
}

void KernelTraceControl::useRealForTesting() {
    MutexLock guard(controlMutex);
    fixture.reset();
    nextEvent = 0;
    calls = {};
}

}  // namespace orvo
