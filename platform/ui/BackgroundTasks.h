// orvo::BackgroundTasks: named stretches of work the app asks to finish after it left the
// foreground. begin() hands out a new identifier (never kInvalidBackgroundTask) for a name and an
// expiration handler; end() closes it. expireAll() is the system running out of time: each open
// task's handler runs once (the handler should end its task) and the tasks are closed.
//
// Ending an identifier that is not open is an error (domain kBackgroundTasksErrorDomain) and
// changes nothing. Threads: any thread; handlers run on the calling thread of expireAll() with no
// lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/dispatch/Mutex.h"

namespace orvo {

inline constexpr const char* kBackgroundTasksErrorDomain = "OrvoBackgroundTasksErrorDomain";
inline constexpr std::uint64_t kInvalidBackgroundTask = 0;

class BackgroundTasks {
public:
    static BackgroundTasks& shared();

    std::uint64_t begin(std::string name, std::function<void()> expirationHandler = nullptr);
    [[nodiscard]] Status end(std::uint64_t identifier);
    // The names of the open tasks, in the order they began.
    std::vector<std::string> openTaskNames() const;
    void expireAll();
    // Closes every task without running its handler.
    void resetForTesting();

private:
    struct Task {
        std::string name;
        std::function<void()> expirationHandler;
    };

    BackgroundTasks() = default;

    mutable Mutex mutex_;
    std::uint64_t next_ ORVO_GUARDED_BY(mutex_) = 1;
    std::map<std::uint64_t, Task> open_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo
