// The daemon's start-up: state file, preferences, header lines, queues, the check-in listener,
// the hang timer, the preference notification and the app-state watch, in that order.
//
// start() does everything but running the main run loop, so a test can run the loop itself; it
// fails (the caller exits with status 1), touching no state, when another daemon holds the
// instance lock, and when the state file cannot be made or mapped. The
// returned Daemon keeps the listener and the registrations; one at a time. The hang thread and its
// semaphore are started by the first start() and live for the process. Main thread.
#pragma once

#include <memory>

#include "platform/core/Result.h"
#include "platform/dispatch/Timer.h"
#include "platform/ipc/Listener.h"
#include "platform/notify/NamedNotification.h"
#include "platform/notify/ObserverToken.h"
#include "stallwatchd/InstanceLock.h"

namespace stallwatch {

class Daemon {
public:
    static orvo::Result<std::unique_ptr<Daemon>> start();
    ~Daemon();

private:
    explicit Daemon(InstanceLock lock) : lock_(std::move(lock)) {}

    InstanceLock lock_;  // first, so it is released last

    std::unique_ptr<orvo::Listener> listener_;
    std::shared_ptr<orvo::Timer> checkTimer_;
    std::unique_ptr<orvo::NamedNotification::Registration> prefsChanged_;
    orvo::ObserverToken appState_;
};

}  // namespace stallwatch
