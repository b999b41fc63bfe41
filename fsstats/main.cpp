// plaxen: the file-system statistics task. Registers its background activity with check-in and
// then waits in its run loop; the scheduler runs the measurement when the activity is due.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fsstats/PlaxenActivity.h"
#include "platform/activity/ActivityScheduler.h"
#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/syslog/SystemLog.h"

namespace {

std::string defaultLaunchDescription() {
    // The array starts zeroed and readlink() gets one byte less than its size, because readlink()
    // writes no terminator. The string is built from the returned length.
    char executable[PATH_MAX] = {};
    const auto length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const std::filesystem::path self(length > 0 ? std::string(executable, length) : "plaxen");
    // Two steps up lead from the program to its prefix: /usr/bin/plaxen gives
    // /usr/share/orvo/LaunchDaemons/com.tolvane.Plaxen.plist. When readlink() fails, the bare name
    // has no parent, so the result is a path relative to the working directory.
    return (self.parent_path().parent_path() / "share/orvo/LaunchDaemons/com.tolvane.Plaxen.plist")
        .string();
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "plaxen", "",
        "Measures the data volume's file-system statistics while the device is locked, whenever "
        "its background activity is due.");
    options.option({"launch-description", "PATH",
                    "the activity's schedule (default: "
                    "<prefix>/share/orvo/LaunchDaemons/com.tolvane.Plaxen.plist)"});
    // A value here means that parsing has settled the exit status, so nothing is logged or
    // registered.
    if (const auto exit = options.parse(argc, argv)) {
        return *exit;
    }
    const std::string description =
        options.value("launch-description").value_or(defaultLaunchDescription());
    const orvo::SystemLog log("Plaxen");
    log.send(5, "Started");
    // The schedule is loaded before registration, so one that cannot be read ends the program with
    // status 1 and no activity registered.
    if (auto loaded = orvo::ActivityScheduler::loadLaunchDescription(description); !loaded) {
        std::fprintf(stderr, "plaxen: %s\n", loaded.error().localizedDescription().c_str());
        return 1;
    }
    if (auto registered =
            orvo::ActivityScheduler::registerWithCheckIn(kPlaxenActivityName, &activityHandler);
        !registered) {
        std::fprintf(stderr, "plaxen: %s\n", registered.error().localizedDescription().c_str());
        return 1;
    }
    orvo::RunLoop::main().run();
    return 0;
}
