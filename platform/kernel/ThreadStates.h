// orvo::ThreadStates: what the kernel says about a thread of a task: its register state of a
// given kind and its identifier information.
//
// Linux keeps another process's registers out of reach without stopping it, and its threads are
// no ports, so the real form fails with ENOTSUP. A test gives threads with useFixtureForTesting()
// (by task and thread port); useRealForTesting() removes them. state() never gives more words
// than asked for. Thread-safe. Errors: kPosixErrorDomain (ENOTSUP, or ESRCH for an unknown
// thread of a fixture).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/core/Result.h"

namespace orvo {

class ThreadStates {
public:
    struct Thread {
        std::vector<std::uint32_t> state;  // of any kind asked for
        std::uint64_t identifier = 0;
    };
    using Threads = std::map<std::pair<std::uint32_t, std::uint32_t>, Thread>;  // (task, port)

    static Result<std::vector<std::uint32_t>> state(std::uint32_t task, std::uint32_t thread,
                                                    std::int32_t flavor, std::uint32_t count);
    static Result<std::uint64_t> identifier(std::uint32_t task, std::uint32_t thread);

    static void useFixtureForTesting(Threads threads);
    static void useRealForTesting();
};

}  // namespace orvo
