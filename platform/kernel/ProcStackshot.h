// orvo::detail::ProcStackshot (internal to platform/kernel): the stackshot read from /proc, in
// the record format of StackshotRecords.h. See Stackshot.h for what it holds.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/kernel/StackshotRecords.h"

namespace orvo::detail {

class ProcStackshot {
public:
    // The records, at most `size` bytes, and the note of what is missing.
    static std::string take(std::size_t size, const std::vector<pid_t>& unwind, std::string& note);

    static stackshot::MemoryFacts memoryFacts();
    // The task and its threads; false when the process is gone.
    static bool processFacts(pid_t pid, stackshot::TaskFacts& task,
                             std::vector<stackshot::ThreadFacts>& threads);
};

}  // namespace orvo::detail
