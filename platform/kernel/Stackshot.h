// orvo::Stackshot: a system-wide stackshot in the record format of StackshotRecords.h.
//
// take() fills `buffer` with a memory record and, process by process, a task record with its
// thread records: every process and thread of /proc with its name, state, priorities, CPU times,
// resident memory and faults. The processes in `unwind` come first and carry their threads' user
// stacks and their loaded images, read by attaching to them (StackUnwinder); when that is not
// permitted their threads carry no frames and the capture's note says why. Processes that do not
// fit in `size` bytes are left out (the note says how many); kernel frames, wait events, shared
// caches and quality-of-service classes do not exist on Linux and are 0.
//
// Test seam: useFixtureForTesting() makes take() return recorded bytes instead (cut to `size`,
// or, with tooSmall, fail with ENOSPC as when the buffer is too small);
// useFixtureAfterTooSmallForTesting() fails so the first tooSmallAnswers times, then answers the
// bytes; useRealForTesting() returns to /proc. Errors: ENOSPC when not even the first process
// fits; EINVAL for a null buffer. Thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class Stackshot {
public:
    struct Capture {
        std::size_t size = 0;
        std::string note;  // empty, or what the stackshot lacks and why
    };

    static Result<Capture> take(std::uint8_t* buffer, std::size_t size,
                                const std::vector<pid_t>& unwind);

    static void useFixtureForTesting(std::string bytes, bool tooSmall = false);
    static void useFixtureAfterTooSmallForTesting(std::string bytes, int tooSmallAnswers);
    static void useRealForTesting();
};

}  // namespace orvo
