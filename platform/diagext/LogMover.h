// orvo::diagext::LogMover: moves the system's pending logs into the user crash-log folder before
// an extension lists it.
//
// moveSystemLogs() moves the files directly inside the system crash-log folder
// ("/Library/Logs/Pellowtracker" under the device root) into the user crash-log folder
// ("/var/mobile/Library/Logs/Pellowtracker", made when missing). Only regular files move: links,
// folders and other kinds stay, as do hidden files (a writer's temporary files) and the hang
// monitor's raw captures (".arhang", ".processing"), which it converts itself. A file never
// replaces one of its name in the user folder; it stays where it is. `extensions` limits the move
// to names ending in "." and one of them; none means every kind of log.
//
// Test seam: a hook installed with setHook() runs instead of the move (an empty hook removes it).
//
// Threads: any thread; the hook runs on the caller's thread, outside the mover's lock, and may
// be called from several threads at once. Errors: false when a file could not be moved for
// another reason than the rules above, or the hook returned false.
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

    static constexpr const char* kSystemLogFolder = "/Library/Logs/Pellowtracker";
    static constexpr const char* kUserLogFolder = "/var/mobile/Library/Logs/Pellowtracker";

    static bool moveSystemLogs(const Extensions& extensions = std::nullopt);
    static void setHook(Hook hook);
};

}  // namespace orvo::diagext
