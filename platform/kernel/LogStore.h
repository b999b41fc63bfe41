// orvo::LogStore: the system log's store as a query service: where the store lies and the
// messages it holds, oldest first, optionally only those of one sender pid.
//
// Linux's syslog(3) keeps no store that an ordinary user may query, so the real form says the
// store lies in files and holds no messages. A test gives the store's answers with
// useFixtureForTesting(); a fixture may also make every query block until
// releaseBlockedQueriesForTesting() (or its time limit) so that a caller's time-out shows.
// useRealForTesting() returns to the empty store and releases blocked queries.
//
// Threads: every member may be called from any thread. Errors: none; an empty store answers an
// empty list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo {

class LogStore {
public:
    struct Message {
        double time = 0;  // seconds since 1970
        std::string sender;
        pid_t pid = 0;
        std::string level;  // "Notice", "Error", ...
        std::string text;
    };
    struct Fixture {
        bool inMemory = false;
        std::vector<Message> messages;       // oldest first
        std::chrono::milliseconds block{0};  // how long each query blocks at most
    };

    static bool isInMemory();
    // Every message of `pid` (all senders without one), oldest first; with `newest`, only that
    // many of the latest.
    static std::vector<Message> query(std::optional<pid_t> pid,
                                      std::optional<std::size_t> newest = std::nullopt);

    static void useFixtureForTesting(Fixture fixture);
    static void releaseBlockedQueriesForTesting();
    static void useRealForTesting();
};

}  // namespace orvo
