// stallwatchd-test-app: a program that runs the platform's main run loop, so that it checks in
// with the hang monitor, and blocks its run loop on request.
//
//   --delay-checkin MS   sleep before the run loop first runs
//   --hang-after MS      after MS of running, block the run loop in hangInKnownFunction()
//   --hang-for MS        how long the block lasts (default 1500)
//   --exit-after MS      leave after MS of running (default: run until killed)
//   --name NAME          the process name the kernel gives (15 bytes at most)
#include <getopt.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"

extern "C" [[gnu::noinline]] void hangInKnownFunction(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    asm volatile("" ::: "memory");
}

int main(int argc, char** argv) {
    static const option options[] = {{"delay-checkin", required_argument, nullptr, 'd'},
                                     {"hang-after", required_argument, nullptr, 'a'},
                                     {"hang-for", required_argument, nullptr, 'f'},
                                     {"exit-after", required_argument, nullptr, 'x'},
                                     {"name", required_argument, nullptr, 'n'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'v'},
                                     {nullptr, 0, nullptr, 0}};
    int delay = 0;
    int hangAfter = -1;
    int hangFor = 1500;
    int exitAfter = -1;
    for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (c) {
            case 'd':
                delay = std::atoi(optarg);
                break;
            case 'a':
                hangAfter = std::atoi(optarg);
                break;
            case 'f':
                hangFor = std::atoi(optarg);
                break;
            case 'x':
                exitAfter = std::atoi(optarg);
                break;
            case 'n':
                ::prctl(PR_SET_NAME, optarg, 0, 0, 0);
                break;
            case 'h':
                std::puts(
                    "Usage: stallwatchd-test-app [--delay-checkin MS] [--hang-after MS] "
                    "[--hang-for MS] [--exit-after MS] [--name NAME]");
                return 0;
            case 'v':
                std::puts("stallwatchd-test-app 1.0");
                return 0;
            default:
                return 2;
        }
    }
    if (optind < argc) {
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    using std::chrono::milliseconds;
    if (hangAfter >= 0) {
        orvo::Queue::main()->asyncAfter(milliseconds(hangAfter),
                                        [hangFor] { hangInKnownFunction(hangFor); });
    }
    if (exitAfter >= 0) {
        orvo::Queue::main()->asyncAfter(milliseconds(exitAfter), [] { std::exit(0); });
    }
    orvo::RunLoop::main().run();
    return 0;
}
