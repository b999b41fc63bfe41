// velmar: the feedback app. It runs the application loop with its device screen: a display server
// on 127.0.0.1 whose address (with the run's token) is printed on standard output as
// "Device screen: <address>", for a browser to show the app and take a person's taps and typing.
// It launches in the foreground, or with --background as the system launches it for its upload
// session's events, and runs until it is sent SIGINT or SIGTERM. --headless leaves the screen
// out; --device picks a phone or a tablet.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "app/AppDelegate.h"
#include "platform/core/Bundle.h"
#include "platform/core/ProgramOptions.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/ApplicationLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/DisplayServer.h"
#include "platform/ui/Screen.h"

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

// The device the screen shows: a phone (the default screen) or a tablet.
bool chooseDevice(const std::string& kind) {
    if (kind == "tablet") {
        orvo::Device::current().setUserInterfaceIdiom(orvo::InterfaceIdiom::pad);
        orvo::Screen::main().setSize(orvo::Size{768, 1024});
        return true;
    }
    return kind == "phone";
}

}  // namespace

int main(int argc, char** argv) {
    orvo::ProgramOptions options("velmar", "",
                                 "Runs the Velmar feedback app on this machine until it is "
                                 "interrupted, with its device screen\nat the address it prints "
                                 "(127.0.0.1 only, with the run's token).");
    options.option({"background", "", "launch in the background, as for upload events"});
    options.option({"display-port", "PORT", "the device screen's port (default: any free one)"});
    options.option({"device", "KIND", "phone (the default) or tablet"});
    options.option({"headless", "", "run without the device screen"});
    if (const auto status = options.parse(argc, argv)) {
        return *status;
    }
    if (!chooseDevice(options.value("device").value_or("phone"))) {
        std::cerr << "velmar: --device takes phone or tablet\nTry 'velmar --help'.\n";
        return 2;
    }
    orvo::DisplayServer::Options display;
    const std::string port = options.value("display-port").value_or("0");
    const auto [end, failed] =
        std::from_chars(port.data(), port.data() + port.size(), display.port);
    if (failed != std::errc() || end != port.data() + port.size()) {
        std::cerr << "velmar: --display-port takes a port number\nTry 'velmar --help'.\n";
        return 2;
    }
    endOnSignal();
    std::unique_ptr<orvo::DisplayServer> screen;
    if (!options.value("headless")) {
        display.pageFolder = orvo::Bundle::main()->folderPath() + "/display";
        auto started = orvo::DisplayServer::start(display);
        if (!started) {
            std::cerr << "velmar: " << started.error().localizedDescription() << "\n";
            return 1;
        }
        screen = std::move(*started);
        std::printf("Device screen: %s\n", screen->address().c_str());
        std::fflush(stdout);
    }
    auto& loop = orvo::ApplicationLoop::shared();
    loop.setDelegate(std::make_shared<AppDelegate>());
    const int status = loop.run(options.value("background").has_value());
    screen.reset();
    return status;
}
