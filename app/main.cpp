// velmar: the feedback app. It runs the application loop headless (no device screen yet): it
// launches in the foreground, or with --background as the system launches it for its upload
// session's events, and runs until it is sent SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <memory>
#include <thread>

#include "app/AppDelegate.h"
#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/ApplicationLoop.h"

namespace {

// Blocks the two signals in every thread and ends the loop on the main queue when one comes.
void endOnSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        orvo::Queue::main()->async([] { orvo::ApplicationLoop::shared().terminate(); });
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options("velmar", "",
                                 "Runs the Velmar feedback app on this machine, headless, until "
                                 "it is interrupted.");
    options.option({"background", "", "launch in the background, as for upload events"});
    if (const auto status = options.parse(argc, argv)) {
        return *status;
    }
    endOnSignal();
    auto& loop = orvo::ApplicationLoop::shared();
    loop.setDelegate(std::make_shared<AppDelegate>());
    return loop.run(options.value("background").has_value());
}
