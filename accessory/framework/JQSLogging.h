// JQSLogging: the accessory code's debug switch and its plain log.
//
// isEnabled() adds the suite "com.tolvane.logging" to the process's standard user defaults and
// reads its boolean "DebugJQSLogging" (false when absent): the standard domain first, then the
// suite. log() formats like orvo::formatString() and writes one line "<program>[<pid>] <text>\n"
// to standard error in one write.
//
// Test seam: between startCapturingForTesting() and stopCapturingForTesting() lines are kept in
// memory (in the order written) instead of being written. Threads: any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/StringFormat.h"

class JQSLogging {
public:
    JQSLogging() = delete;

    static constexpr const char* kSuiteName = "com.tolvane.logging";
    static constexpr const char* kDebugKey = "DebugJQSLogging";

    static bool isEnabled();

    template <typename... Args>
    static void log(const char* format, Args&&... args) {
        write(orvo::formatString(format, std::forward<Args>(args)...));
    }

    static void startCapturingForTesting();
    static std::vector<std::string> stopCapturingForTesting();

private:
    static void write(std::string line);
};
