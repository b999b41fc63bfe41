// orvo::diagext::LogMover: moves the system's pending logs into the user crash-log folder before
// an extension lists it.
//
// The platform's own mover lies outside this system; here moveSystemLogs() runs the hook that
// the process installed with setHook() (a test, or the host that knows where pending logs wait).
// Without a hook there is nothing to move. `extensions` limits the move to logs whose file names
// end in one of the given extensions; none means every kind of log.
//
// Threads: any thread; the hook runs on the caller's thread, outside the mover's lock, and may
// be called from several threads at once. Errors: the hook's false result is returned as false.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvo::diagext {

class LogMover {
public:
    using Extensions = std::optional<std::vector<std::string>>;
    using Hook = std::function<bool(const Extensions& extensions)>;

    // True when there was no hook or the hook succeeded.
    static bool moveSystemLogs(const Extensions& extensions = std::nullopt);
    // An empty hook removes the installed one.
    static void setHook(Hook hook);
};

}  // namespace orvo::diagext
