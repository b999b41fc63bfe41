// orvo::Microstackshots: the kernel's recent microstackshots of a process (periodic samples of
// its threads), in the kernel's record format: sample, task and thread records one after the
// other.
//
// take() fills the buffer and returns the bytes written; ENOSPC when the buffer is too small.
// Linux keeps no such samples, so the real form fails with ENOTSUP. A test gives the bytes with
// useFixtureForTesting(), optionally answering "too small" for the first tooSmallAnswers calls
// (or for every buffer smaller than the bytes); useRealForTesting() removes them. Thread-safe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class Microstackshots {
public:
    static constexpr std::uint32_t kFlagMicrostackshots = 0x10;

    static Result<std::size_t> take(pid_t pid, std::uint32_t flags, std::uint8_t* buffer,
                                    std::size_t size);

    static void useFixtureForTesting(std::string bytes, int tooSmallAnswers = 0);
    // The buffer sizes of the calls made since the fixture was set.
    static std::vector<std::size_t> requestedSizesForTesting();
    static void useRealForTesting();
};

}  // namespace orvo
