// orvo::DynamicLinkerInfo: where a task's dynamic linker keeps its all-images record (address,
// size and format: 1 for the 64-bit layout, 0 for the 32-bit one), as the kernel's task
// information of that kind tells it.
//
// Linux's dynamic linker keeps no such record for other processes to find, so the real form
// answers an empty record (address 0, format 1), whose reading yields nothing. A test gives the
// answer for a task with useFixtureForTesting() (an Error for a failing call);
// useRealForTesting() removes them. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <variant>

#include "platform/core/Result.h"

namespace orvo {

class DynamicLinkerInfo {
public:
    struct Record {
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        std::int32_t format = 1;
    };

    static Result<Record> forTask(std::uint32_t task);

    static void useFixtureForTesting(std::map<std::uint32_t, std::variant<Record, Error>> byTask);
    static void useRealForTesting();
};

}  // namespace orvo
