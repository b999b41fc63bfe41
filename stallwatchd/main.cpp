// stallwatchd: the hang monitor. Watches foreground apps for launch and run-loop hangs.
#include <cstdio>

#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/Heartbeat.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kernel/ThreadPriority.h"
#include "stallwatchd/Daemon.h"

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "stallwatchd", "",
        "Watches foreground apps for launch and run-loop hangs and writes hang reports. Files live "
        "under the device root ($ORVO_ROOT).");
    options.option({"allow-realtime", "",
                    "give the hang thread and timer fixed real-time priority when permitted"});
    options.operands(0, 0);
    // parse() hands back an exit status when the run should end here; otherwise start-up goes on.
    if (const auto exit = options.parse(argc, argv)) {
        return *exit;
    }
    // Set before Daemon::start() so that the permission is already in place when the daemon
    // starts.
    if (options.value("allow-realtime")) {
        orvo::ThreadPriority::setRealTimeAllowed(true);
    }
    orvo::Heartbeat::disable();  // the monitor does not watch itself
    // The result stays in this local while the run loop runs. A failed start prints its error and
    // exits with 1, without entering the loop.
    auto daemon = stallwatch::Daemon::start();
    if (!daemon) {
        std::fprintf(stderr, "stallwatchd: %s\n", daemon.error().localizedDescription().c_str());
        return 1;
    }
    orvo::RunLoop::main().run();
    return 0;
}
