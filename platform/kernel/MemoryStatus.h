// orvo::MemoryStatus: the memory-status priority list and the memory-pressure level.
//
// priorityList() has one 24-byte entry per process of /proc, in pid order: pid, priority (the
// process's OOM adjustment mapped onto 0 to 20: -1000 gives 20, 0 gives 10, 1000 gives 0),
// the user-data word (0: Linux keeps no such word), the memory limit in MiB (-1: none) and a state
// word (0). level() is the kernel's pressure information where there is one: 100 minus the share
// of the last ten seconds in which some task stalled on memory (/proc/pressure/memory), 100 when
// the file is missing.
//
// Test seam: useFixtureForTesting() makes both answer given values (an empty list is an answer);
// useRealForTesting() returns to /proc. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class MemoryStatus {
public:
    struct Entry {
        std::int32_t pid = 0;
        std::int32_t priority = 0;
        std::uint64_t userData = 0;
        std::int32_t limit = -1;
        std::uint32_t state = 0;
    };
    static_assert(sizeof(Entry) == 24);

    static std::vector<Entry> priorityList();
    static int level();

    static void useFixtureForTesting(std::vector<Entry> entries, int level);
    static void useRealForTesting();
};

}  // namespace orvo
