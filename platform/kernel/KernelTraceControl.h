// orvo::KernelTraceControl: the kernel trace facility's control interface: buffer information,
// the thread map, enabling, reading events and background tracing.
//
// Linux offers no such facility to ordinary users, so the real form fails every call with
// ENOTSUP (and says the device is no daily-use device with hang tracing). A test installs a
// fixture with useFixtureForTesting(): its buffer information, thread map and events (handed out
// in reads of at most `eventsPerRead`), optional failures, and a record of the calls made, read
// back with fixtureCallsForTesting(). useRealForTesting() removes it.
//
// Threads: every member may be called from any thread (one lock). Errors: kPosixErrorDomain with
// the errno the facility would give.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class KernelTraceControl {
public:
    static constexpr std::uint32_t kBufferInitialised = 0x80000000;
    static constexpr std::uint32_t kBufferWrapped = 0x8;

    struct BufferInfo {
        std::int32_t bufferCount = 0;
        std::uint32_t flags = 0;
    };
    struct ThreadMapEntry {
        std::uint64_t thread = 0;
        std::uint32_t valid = 0;
        std::array<char, 16> command{};
    };
    struct Event {
        std::uint64_t timestamp = 0;  // low 56 bits absolute time, top 8 bits the CPU
        std::uint32_t arguments[4] = {};
        std::uint32_t thread = 0;
        std::uint32_t debugID = 0;
    };
    struct Fixture {
        std::optional<BufferInfo> info;                        // none: the read fails with EINVAL
        std::optional<std::vector<ThreadMapEntry>> threadMap;  // none: the read fails
        std::vector<Event> events;
        std::size_t eventsPerRead = 1000;
        int readFailure = 0;  // errno of every event read, 0 for none
        bool dailyUseWithHangTracing = false;
    };
    struct Calls {
        std::vector<bool> enable;  // the arguments of setEnabled()
        std::vector<std::int32_t> backgroundOn;
        int backgroundOff = 0;
    };

    static Result<BufferInfo> bufferInfo();
    static Result<std::vector<ThreadMapEntry>> threadMap(std::size_t room);
    static Status setEnabled(bool enabled);
    // Up to `room` events; an empty list when none are left.
    static Result<std::vector<Event>> readEvents(std::size_t room);
    static Status enableBackgroundTrace(std::int32_t bufferCount);
    static Status disableBackgroundTrace();
    static bool isDailyUseDeviceWithHangTracing();

    static void useFixtureForTesting(Fixture fixture);
    static Calls fixtureCallsForTesting();
    static void useRealForTesting();
};

}  // namespace orvo
