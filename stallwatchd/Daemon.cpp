/*
 * Fills the process-wide StallWatch state and connects what drives it: a repeating hang check,
 * preference and app-state notifications on the main queue, the check-in listener, and a detached
 * hang thread that waits on a semaphore published here. When an episode ends, that thread calls a
 * handler which moves the conversion to a serial queue. A missing lock or state file makes start()
 * fail; later failures are logged and the daemon carries on without that part.
 */
#include "stallwatchd/Daemon.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

#include "platform/core/DeviceRoot.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/DeviceProperties.h"
#include "platform/notify/AppStateService.h"
#include "platform/notify/NotificationCenter.h"
#include "stallwatchd/CheckInService.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/HangEpisode.h"
#include "stallwatchd/HangTimer.h"
#include "stallwatchd/Preferences.h"
#include "stallwatchd/ReportConversion.h"
#include "stallwatchd/StallWatch.h"
#include "stallwatchd/ThreadSetup.h"

namespace stallwatch {

namespace {

std::string describe(const orvo::Error& error) {
    auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
    return found == error.userInfo.end() ? error.description() : found->second.description();
}

void* hangThreadBody(void* semaphore) {
    stackshot_thread_main(*static_cast<orvo::Semaphore*>(semaphore));
    return nullptr;
}

// The semaphore and the thread live for the process; a later start() (tests) reuses them.
void startHangThread() {
    static auto* semaphore = new orvo::Semaphore(0);
    static bool started = false;
    // Published before the check of started, so each start() hands over the semaphore that the
    // running thread already waits on.
    setHangSemaphore(semaphore);
    if (started) {
        return;
    }
    pthread_t thread{};
    // pthread_create returns its error code instead of setting errno. After a failure started
    // stays false, so a later start() tries again.
    if (int code = pthread_create(&thread, nullptr, hangThreadBody, semaphore); code != 0) {
        DaemonLog::log(0, "pthread create failed: %s", std::strerror(code));
        return;
    }
    pthread_detach(thread);
    started = true;
}

}  // namespace

orvo::Result<std::unique_ptr<Daemon>> Daemon::start() {
    auto lock = InstanceLock::acquire();  // before anything another daemon may be using
    if (!lock) {
        DaemonLog::log(0, "%s", describe(lock.error()).c_str());
        return lock.error();
    }
    auto& sw = StallWatch::shared();
    auto stateFile = StateFile::create(orvo::DeviceRoot::path(kStateFilePath));
    if (!stateFile) {
        DaemonLog::log(0, "%s", describe(stateFile.error()).c_str());
        return stateFile.error();
    }
    sw.stateFile.emplace(std::move(stateFile.value()));

    sw.isInternalBuild = orvo::DeviceProperties::isInternalBuild();
    synchronizePreferences();
    DaemonLog::log(0, "check Preferences - is this an internal device?");
    if (sw.isInternalBuild) {
        checkPreferences();
    } else {
        refreshPreferences();
    }
    synchronizePreferences();
    setWatcherThreadPriority();
    sw.headerStrings = HeaderStrings::build();

    static auto stackshotQueue = orvo::Queue::makeSerial("stackshot_queue");
    // The handler runs on the hang thread, so it just queues the conversion; the serial queue
    // keeps two conversions from overlapping.
    setEpisodeEndHandler([] { stackshotQueue->async(emitAllStackshots); });
    std::unique_ptr<Daemon> daemon(new Daemon(std::move(lock.value())));
    startHangThread();
    if (sw.msPerTick == 0) {
        auto timebase = orvo::AbsoluteTime::timebase();
        // Milliseconds per tick: the timebase gives nanoseconds as numer / denom. With 125 / 3 a
        // tick is about 0.0000417 ms, so 24,000 ticks make 1 ms.
        sw.msPerTick = timebase.numer * 0.000001 / timebase.denom;
    }
    if (auto listener = openCheckInListener()) {
        daemon->listener_ = std::move(listener.value());
    } else {
        DaemonLog::log(0, "Cannot open the check-in service: %s",
                       describe(listener.error()).c_str());
    }
    refreshPreferences();

    // Read after the refresh above. The preference is a count of milliseconds held as a double, so
    // 500.0 gives a period of half a second.
    auto interval = std::chrono::duration<double, std::milli>(sw.runloopDuration.load());
    daemon->checkTimer_ =
        orvo::Timer::make(std::chrono::duration_cast<orvo::Clock::Duration>(interval), true,
                          [](orvo::Timer&) { (void)checkForHangs(); });
    orvo::RunLoop::main().addTimer(daemon->checkTimer_, orvo::RunLoop::kCommonModes);
    orvo::Queue::main()->async([] { (void)checkForHangs(); });  // the first fire is now

    if (auto registration =
            orvo::NamedNotification::registerOn(kPrefsChangedNotification, orvo::Queue::main(),
                                                [](std::uint64_t) { refreshPreferences(); })) {
        daemon->prefsChanged_ = std::move(registration.value());
    } else {
        DaemonLog::log(0, "Cannot register for %s: %s", kPrefsChangedNotification,
                       describe(registration.error()).c_str());
    }
    daemon->appState_ = orvo::NotificationCenter::defaultCenter()->addObserver(
        orvo::AppStateService::kNotificationName, nullptr, orvo::Queue::main(),
        [](const orvo::Notification& note) { appStateChangeCallback(note.userInfo); });
    // Started after the observer is in place, so that the first change posted already has a
    // receiver.
    if (auto status = orvo::AppStateService::beginGenerating(); !status) {
        DaemonLog::log(0, "Cannot watch app states: %s", describe(status.error()).c_str());
    }
    DaemonLog::log(0, "Waiting for new clients");
    return daemon;
}

// The hang thread outlives this object, so its end handler is taken away here. An episode that has
// already copied the handler can still call it, which works because the queue it uses is static.
Daemon::~Daemon() {
    if (checkTimer_) {
        checkTimer_->invalidate();
    }
    setEpisodeEndHandler(nullptr);
}

}  // namespace stallwatch
