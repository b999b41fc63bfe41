// stallwatchd: the hang monitor. Watches foreground apps for launch and run-loop hangs.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/Heartbeat.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kernel/ThreadPriority.h"
#include "stallwatchd/Daemon.h"

namespace {

constexpr const char* kUsage =
    "Usage: stallwatchd [--allow-realtime]\n"
    "Watches foreground apps for launch and run-loop hangs and writes hang reports.\n"
    "Files live under the device root ($ORVO_ROOT).\n"
    "\n"
    "  --allow-realtime  give the hang thread and timer fixed real-time priority when permitted\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    static const option options[] = {{"allow-realtime", no_argument, nullptr, 'r'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'v'},
                                     {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (c) {
            case 'r':
                orvo::ThreadPriority::setRealTimeAllowed(true);
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case 'v':
                std::puts("stallwatchd 1.0");
                return 0;
            default:
                std::fputs(kUsage, stderr);
                return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "stallwatchd: unexpected argument %s\n", argv[optind]);
        return 2;
    }
    orvo::Heartbeat::disable();  // the monitor does not watch itself
    auto daemon = stallwatch::Daemon::start();
    if (!daemon) {
        return 1;
    }
    orvo::RunLoop::main().run();
    return 0;
}
