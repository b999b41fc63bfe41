// stallwatchd-test-app: a program that runs the platform's main run loop, so that it checks in
// with the hang monitor, and blocks its run loop on request.
//
//   --delay-checkin MS   sleep before the run loop first runs
//   --hang-after MS      after MS of running, block the run loop in hangInKnownFunction()
//   --hang-for MS        how long the block lasts (default 1500)
//   --exit-after MS      leave after MS of running (default: run until killed)
//   --name NAME          the process name the kernel gives (15 bytes at most)
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"

extern "C" [[gnu::noinline]] void hangInKnownFunction(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    asm volatile("" ::: "memory");
}

int main(int argc, char** argv) {
    orvo::ProgramOptions options(
        "stallwatchd-test-app", "",
        "Runs the main run loop, so that it checks in with the hang monitor, and blocks it on "
        "request.");
    options.option({"delay-checkin", "MS", "sleep before the run loop first runs"})
        .option({"hang-after", "MS",
                 "after MS of running, block the run loop in hangInKnownFunction()"})
        .option({"hang-for", "MS", "how long the block lasts (default 1500)"})
        .option({"exit-after", "MS", "leave after MS of running (default: run until killed)"})
        .option({"name", "NAME", "the process name the kernel gives (15 bytes at most)"});
    if (const auto exit = options.parse(argc, argv)) {
        return *exit;
    }
    const auto millisecondsOf = [&options](std::string_view name, int fallback) {
        const auto value = options.value(name);
        return value ? std::atoi(value->c_str()) : fallback;
    };
    const int delay = millisecondsOf("delay-checkin", 0);
    const int hangAfter = millisecondsOf("hang-after", -1);
    const int hangFor = millisecondsOf("hang-for", 1500);
    const int exitAfter = millisecondsOf("exit-after", -1);
    if (const auto name = options.value("name")) {
        ::prctl(PR_SET_NAME, name->c_str(), 0, 0, 0);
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
