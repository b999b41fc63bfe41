/*
 * Runs on the hang thread, one episode for each semaphore signal. An episode takes the hung slot
 * from the shared StallWatch state, names the watched processes, captures them, then looks again
 * at growing intervals until the hang ends or the rounds run out. The longest-standing facts live
 * in the state file's slots and the heartbeat regions, which other threads and the watched
 * processes change meanwhile, so they are read again at each step. The last measured duration
 * becomes a statistic, and endEpisode() clears the busy flag before it calls the end handler.
 */
#include "stallwatchd/HangEpisode.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/ProcessNames.h"
#include "platform/kernel/TracePoints.h"
#include "platform/stats/StatisticsSink.h"
#include "stallwatchd/CaptureFile.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StallWatch.h"
#include "stallwatchd/ThreadSetup.h"
#include "stallwatchd/WatchList.h"

namespace stallwatch {

namespace {

using ull = unsigned long long;
using Region = std::shared_ptr<orvo::SharedRegion>;
using Words = const volatile std::uint64_t*;

// As a heartbeat's first word this means that there is no timestamp to measure from. It has to be
// tested before the word is used as a time.
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};
// Indexed by the follow-on round, 1 to 4: a hang that outlasts them all has been waited on for 200
// + 400 + 800 + 1800 = 3200 ms.
constexpr int kFollowOnDelays[6] = {0, 200, 400, 800, 1800, 1800};
constexpr double kExtendedLaunchLimitMs = 8000;
constexpr int kLaunchPollMs = 100;

orvo::Mutex hooksMutex;
std::function<void(int)> sleeper ORVO_GUARDED_BY(hooksMutex);
std::function<void()> endHandler ORVO_GUARDED_BY(hooksMutex);

// The hook is copied under the mutex and called after its release, so a long sleep does not block
// the setters and a hook may itself call them.
void sleepMs(int ms) {
    std::function<void(int)> sleep;
    {
        orvo::MutexLock guard(hooksMutex);
        sleep = sleeper;
    }
    if (sleep) {
        sleep(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// The returned reference keeps the region mapped while the caller reads it, even if the slot's own
// reference is reset in the meantime. The index is not checked and must belong to a slot.
Region regionOf(std::uint32_t index) {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.watchListLock);
    return sw.heartbeats[index];
}

// The pointer is good just as long as the caller holds the region, which is why callers keep both
// in locals. The words are volatile because the watched process writes them while this thread
// reads.
Words wordsOf(const Region& region) {
    return region ? static_cast<Words>(region->address()) : nullptr;
}

bool isAlive(pid_t pid) {
    return orvo::ProcessNames::name(pid).has_value();
}

// The ticks are unsigned, so a start later than now would wrap to a huge value; it counts as 0
// instead. This can happen in followOn(), which reads the clock once and the heartbeats
// afterwards. At 0.001 ms per tick, 5000 ticks give 5 ms.
double elapsedMs(std::uint64_t now, std::uint64_t since) {
    return now < since ? 0.0 : static_cast<double>(now - since) * StallWatch::shared().msPerTick;
}

// The pattern must take a string and then a double. Text beyond 511 characters is cut.
std::string format(const char* pattern, const std::string& names, double ms) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, names.c_str(), ms);
    return text;
}

std::string fileDate() {
    auto seconds = static_cast<std::time_t>(orvo::Clock::wall().secondsSince1970());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

// A capture name that no capture, conversion or report of an earlier episode uses.
std::string uniqueCapturePath(const std::string& base) {
    // The date in the base name has a resolution of one second, so a second episode with the same
    // names in that second finds the first one's file and gets "_1".
    for (int n = 0;; ++n) {
        auto stem = n == 0 ? base : base + "_" + std::to_string(n);
        if (!orvo::Files::exists(stem + ".arhang") &&
            !orvo::Files::exists(stem + ".arhang.processing") &&
            !orvo::Files::exists(stem + "-0.ips")) {
            return stem + ".arhang";
        }
    }
}

struct Episode {
    // Start of the episode in absolute-time ticks, comparable with heartbeats and slot starts; c0
    // and c1 are wall-clock seconds and serve the logged timings.
    std::uint64_t t0 = 0;
    double c0 = 0;
    double c1 = 0;
    std::uint32_t hung = 0;
    bool isLaunch = false;
    // Slots found checked in by the first pass. Zero lets followOn() treat launching slots as a
    // continuing launch hang.
    std::uint32_t launchedCount = 0;
    std::string watchedNames;
    std::string path;
    // Milliseconds, as last measured while the hang was still going on; this is the value the
    // statistic records.
    double finalHangDuration = 0;
    std::vector<pid_t> unwind;

    // Evaluated anew before each capture, so a setting changed during the episode counts from the
    // next one. With captures off, the hang is still followed and measured.
    bool capturing() const {
        auto& sw = StallWatch::shared();
        return sw.takeStackshots && sw.reports_ok != 0;
    }
    void capture(int index, const std::string& reason) const {
        captureStackshotToFile(path, index, reason, unwind);
    }
};

void nameWatchedProcesses(Episode& e) {
    auto& sw = StallWatch::shared();
    for (std::uint32_t i = 0; i < sw.stateFile->header().count; ++i) {
        auto& slot = sw.stateFile->slot(i);
        auto region = regionOf(i);
        auto words = wordsOf(region);
        // A launching slot passes even without a region, since its delay is measured from
        // slot.start. A checked-in slot whose heartbeat holds no timestamp is left out of the
        // names.
        if (slot.pid == INVALID_PID ||
            (slot.state == kSlotCheckedIn && words && words[0] == kAllBits)) {
            continue;
        }
        DaemonLog::log(1, "stackshot main: check %s(%d)", slot.name, slot.pid);
        e.watchedNames = appendWatchedName(e.watchedNames, slot.name);
        if (slot.state == kSlotCheckedIn) {
            ++e.launchedCount;
        }
        // Counts the episodes that named this slot, whether or not a capture is written.
        ++slot.stackshotCount;
        slot.lastStackshotTime = e.t0;
        if (slot.state == kSlotLaunching) {
            e.finalHangDuration = elapsedMs(e.t0, slot.start);
            DaemonLog::log(1, "watched process: %s(%d) - Launch delay is %.1fms", slot.name,
                           slot.pid, e.finalHangDuration);
        } else if (words) {
            // Copied once, so the test and the calculation use the same value although the process
            // may write the word in between. It is tested again because it may have changed since
            // the check at the top of the loop.
            std::uint64_t w0 = words[0];
            if (w0 != kAllBits) {
                e.finalHangDuration = elapsedMs(e.t0, w0);
                DaemonLog::log(1,
                               "watched process: %s(%d) - runloop hang delay is %.1f ms {%llx "
                               "%llx %llx} at %llx",
                               slot.name, slot.pid, e.finalHangDuration, static_cast<ull>(w0),
                               static_cast<ull>(words[1]), static_cast<ull>(words[2]),
                               static_cast<ull>(slot.heartbeat));
            }
        } else {
            DaemonLog::log(0, "BUG: Hang with no shmem to consult!");
        }
    }
    DaemonLog::log(1, "stackshot main: all watched apps: %s", e.watchedNames.c_str());
}

// Whether the run-loop hang still lasts after the first capture, judged by the hung slot's own
// heartbeat against the timestamp checkForHangs copied into it.
bool runLoopHangLasts(const Episode& e) {
    auto& slot = StallWatch::shared().stateFile->slot(e.hung);
    auto region = regionOf(e.hung);
    auto words = wordsOf(region);
    if (!words) {
        DaemonLog::log(1, "Probably in trouble - process exited?");
        return false;
    }
    std::uint64_t w0 = words[0];
    std::uint64_t w1 = words[1];
    if (w0 == kAllBits) {
        DaemonLog::log(0, "Process is exiting, no hang to report.  %llx %llx %llx at %llx",
                       static_cast<ull>(w0), static_cast<ull>(w1), static_cast<ull>(words[2]),
                       static_cast<ull>(slot.heartbeat));
        return false;
    }
    // A slot that has lost its pid during the episode skips this test and is judged by its
    // heartbeat alone.
    if (slot.pid != INVALID_PID && !isAlive(slot.pid)) {
        DaemonLog::log(1, "Process exited before stackshot finished. Skipping.");
        return false;
    }
    if (w1 == 32) {
        DaemonLog::log(1, "Run loop is about to wait, no hang to report.");
        return false;
    }
    // Equality, not elapsed time, shows that it is the same hang. If the slot's start is 9000 and
    // the word is still 9000, the run loop has not moved; 9400 means it has turned, even if it is
    // stuck again.
    if (w0 == slot.start) {
        return true;
    }
    DaemonLog::log(1,
                   "Timestamp on runloop has advanced, no hang to report.  %llx %llx %llx at %llx",
                   static_cast<ull>(w0), static_cast<ull>(w1), static_cast<ull>(words[2]),
                   static_cast<ull>(slot.heartbeat));
    return false;
}

// One follow-on round over the slots; false when the hang is over.
bool followOn(Episode& e, int l) {
    auto& sw = StallWatch::shared();
    // One clock reading for the whole round, so that all slots are measured against the same
    // moment.
    std::uint64_t t = orvo::AbsoluteTime::now();
    for (std::uint32_t i = 0; i < sw.stateFile->header().count; ++i) {
        auto& slot = sw.stateFile->slot(i);
        if (slot.pid == INVALID_PID) {
            continue;
        }
        if (e.launchedCount == 0 && slot.state == kSlotLaunching) {
            e.finalHangDuration = elapsedMs(t, slot.start);
            if (e.capturing()) {
                e.capture(l, format("StallWatch launch hang: %s %.0fms", e.watchedNames,
                                    e.finalHangDuration));
            }
            DaemonLog::log(1,
                           "Re-took launch check: watched process: %s(%d) - Launch delay is "
                           "%.1fms stackshotNum=%llu",
                           slot.name, slot.pid, e.finalHangDuration,
                           static_cast<ull>(slot.stackshotCount));
            // A launching slot does not end the hang here; if it is still launching after the last
            // round, waitForExtendedLaunch() takes over.
            continue;
        }
        if (slot.state != kSlotCheckedIn) {
            DaemonLog::log(1,
                           "END HANG - process %s(%d) has checked in, now monitoring main run loop "
                           "delayInMs/final %f/%f",
                           slot.name, slot.pid, e.finalHangDuration, e.finalHangDuration);
            return false;
        }
        auto region = regionOf(i);
        auto words = wordsOf(region);
        if (!words) {
            DaemonLog::log(0, "BUG: Hang with no shmem to consult!");
            continue;
        }
        std::uint64_t w0 = words[0];
        std::uint64_t w1 = words[1];
        // Starts from the last known duration, which is what gets logged when the heartbeat has no
        // timestamp left to measure from.
        double current = e.finalHangDuration;
        if (w0 == kAllBits) {
            DaemonLog::log(2, "finalHangDuration = %f instead of 0 because shmem is now gone.",
                           current);
        } else {
            current = elapsedMs(t, w0);
        }
        DaemonLog::log(1,
                       "Re-take hang check: watched process: %s(%d) - hang delay is %.1fms shmem "
                       "0x%llx 0x%llx %llx at %llx",
                       slot.name, slot.pid, current, static_cast<ull>(w0), static_cast<ull>(w1),
                       static_cast<ull>(words[2]), static_cast<ull>(slot.heartbeat));
        // With a limit of 500, a reading of 900 continues the hang and is stored. If the next
        // round reads 12, the hang is over and 900 stays in finalHangDuration, so the statistic
        // gets the hang's last length and not the short turn that ended it.
        if (current > sw.runloopDuration && w0 != kAllBits && w1 != 32) {
            if (e.capturing()) {
                e.capture(l, format(e.isLaunch ? "StallWatch Launch->Runloop continued hang: %s "
                                                 "%.0fms"
                                               : "StallWatch Runloop continued hang: %s %.0fms",
                                    e.watchedNames, current));
            }
            e.finalHangDuration = current;
            continue;
        }
        DaemonLog::log(
            1, "END HANG - run loop turned in %f ms beating deadline of %f, reports_ok:%lld",
            current, sw.runloopDuration.load(), static_cast<long long>(sw.reports_ok));
        return false;
    }
    // Also reached when no slot holds a process, so such a round counts as still hanging and the
    // remaining rounds are run.
    return true;
}

// Gives up on a launch that never finished: its watch ends and its slot forgets the process.
void giveUpLaunch(std::uint32_t index) {
    auto& sw = StallWatch::shared();
    // Held over both the list removal and the clearing of the slot, so that no other holder of the
    // lock sees one without the other.
    orvo::MutexLock guard(sw.watchListLock);
    auto& slot = sw.stateFile->slot(index);
    for (auto* entry = sw.watchList; entry; entry = entry->next) {
        if (entry->slotIndex == static_cast<std::int32_t>(index)) {
            removeWatchedProcess(sw, entry);
            // The entry must not be touched after its removal, not even to read its next pointer,
            // so the walk stops here.
            break;
        }
    }
    slot.state = kSlotIdle;
    // This also marks the slot for releaseStoppedRegions() at the end of the episode.
    slot.pid = INVALID_PID;
    std::memset(slot.name, 0, sizeof slot.name);
}

// false when the process went away during the wait (no statistic then).
bool waitForExtendedLaunch(const Episode& e) {
    // A reference into the state file, so each poll below sees state changes made on the main
    // thread.
    auto& slot = StallWatch::shared().stateFile->slot(e.hung);
    if (slot.state != kSlotLaunching) {
        return true;
    }
    DaemonLog::log(0, "Extended launch hang. Wait for resolution.");
    for (;;) {
        sleepMs(kLaunchPollMs);
        if (slot.state != kSlotLaunching) {
            if (slot.state == kSlotCheckedIn) {
                DaemonLog::log(0, "Launched at last!");
            }
            return true;
        }
        // The slot is freed for a process that died while launching, and false keeps its
        // unfinished launch out of the statistics.
        if (!isAlive(slot.pid)) {
            slot.state = kSlotIdle;
            return false;
        }
        // Counted from the start of the launch, not of this wait: a launch already 5200 ms old
        // gets about 2800 ms more, or some 28 polls. Giving up still returns true, and the
        // statistic then holds the duration from the last follow-on round, without the time spent
        // here.
        if (elapsedMs(orvo::AbsoluteTime::now(), slot.start) > kExtendedLaunchLimitMs) {
            DaemonLog::log(1, "Launch has taken too long. It deserves to die.");
            giveUpLaunch(e.hung);
            return true;
        }
    }
}

// Moves the slot's start past the hang just handled. A checked-in slot takes its present
// heartbeat, the value runLoopHangLasts() compares with; any other slot, including one just given
// up, takes the current time.
void resetHungSlotStart(const Episode& e) {
    auto& slot = StallWatch::shared().stateFile->slot(e.hung);
    if (slot.state == kSlotCheckedIn) {
        auto region = regionOf(e.hung);
        if (auto words = wordsOf(region)) {
            slot.start = words[0];
        } else {
            DaemonLog::log(2, "%s(%d) runs but its heartbeat region is not valid", slot.name,
                           slot.pid);
        }
    } else {
        slot.start = orvo::AbsoluteTime::now();
    }
}

void pushStatistic(const Episode& e) {
    auto& sw = StallWatch::shared();
    double d = e.finalHangDuration;
    // Written as a negated range so that NaN is rejected too, along with 0 and anything from 20000
    // ms up.
    if (!(d > 0 && d < 20000)) {
        DaemonLog::log(0, "BUG: surely this is an invalid duration? %f", d);
        return;
    }
    // Stays null when the duration does not exceed the limit for its kind, and nothing is pushed.
    // With a launch limit of 1000, a launch of 1800 ms by "+Foo" goes to
    // "com.tolvane.stallwatch.launch.+Foo"; exactly 1000 is not recorded.
    const char* key = nullptr;
    if (e.isLaunch && d > sw.launchDuration) {
        key = "com.tolvane.stallwatch.launch.";
    } else if (!e.isLaunch && d > sw.runloopDuration) {
        key = "com.tolvane.stallwatch.runloop.";
    }
    if (key) {
        if (auto status = orvo::StatisticsSink::pushValue(key + e.watchedNames, d); !status) {
            DaemonLog::log(0, "Cannot record %s%s: %s", key, e.watchedNames.c_str(),
                           status.error().description().c_str());
        }
    }
}

// Called after the episode's last heartbeat read. A slot without a process gives up its region
// here, and its heartbeat address is zeroed with it under the same lock.
void releaseStoppedRegions() {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.watchListLock);
    for (std::uint32_t i = 0; i < sw.stateFile->header().count; ++i) {
        if (sw.stateFile->slot(i).pid == INVALID_PID) {
            sw.heartbeats[i].reset();
            sw.stateFile->slot(i).heartbeat = 0;
        }
    }
}

void setActiveCapture(const std::string& path) {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.activeCaptureLock);
    sw.activeCapture = path;
}

// The active path is cleared before the handler runs, because the conversion that the handler
// starts would otherwise pass over this episode's capture. The handler is called without the
// mutex, so it may replace itself. Every path that leaves an accepted request must come through
// here, or the busy flag stays set.
void endEpisode() {
    setActiveCapture("");
    StallWatch::shared().__taking_stackshot = 0;
    orvo::TracePoints::emit(0x24222202);
    std::function<void()> handler;
    {
        orvo::MutexLock guard(hooksMutex);
        handler = endHandler;
    }
    if (handler) {
        handler();
    }
}

// Steps after the first capture; returns whether the statistic is pushed.
bool followTheHang(Episode& e) {
    auto& sw = StallWatch::shared();
    // A launch that completed during the capture is still followed and may be recorded, whereas a
    // run-loop hang that ended by then is dropped without a statistic.
    if (e.isLaunch) {
        if (sw.stateFile->slot(e.hung).state == kSlotCheckedIn) {
            DaemonLog::log(1,
                           "Launch hang wasn't still hanging after acquiring the stackshot. May "
                           "not be useful.");
        }
    } else if (!runLoopHangLasts(e)) {
        return false;
    }
    double now = orvo::Clock::wall().secondsSince1970();
    DaemonLog::log(1, "total stackshot time took %fms, getting description took %fms",
                   (now - e.c1) * 1000, (now - e.c0) * 1000);
    DaemonLog::log(2,
                   "stackshot main: Finished with initial report, ready to take another. "
                   "Pausing for possible follow-on stackshots.");
    for (int l = 1; l <= 4; ++l) {
        sleepMs(kFollowOnDelays[l]);
        if (!followOn(e, l)) {
            // The hang ended within the rounds, so neither the extended wait nor the reset of the
            // slot's start is needed.
            return true;
        }
    }
    auto& hung = sw.stateFile->slot(e.hung);
    DaemonLog::log(0,
                   "END HANG - loop exhausted - original pid %lld - reset launch time. reports_ok: "
                   "%llu. launched=%u",
                   static_cast<long long>(e.hung), static_cast<ull>(sw.reports_ok.load()),
                   hung.state);
    if (!waitForExtendedLaunch(e)) {
        return false;
    }
    resetHungSlotStart(e);
    return true;
}

}  // namespace

std::string appendWatchedName(const std::string& names, const char* slotName) {
    // A name may fill all 32 bytes without a terminator, so the length is bounded. Slashes are
    // replaced because the result becomes part of a file name: "+Foo" and "a/b" give "+Foo+a_b".
    std::string name(slotName, strnlen(slotName, 32));
    for (auto& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    // The 1 is for the plus sign. A name that does not fit is left out whole, and a shorter one
    // later may still be added.
    if (names.size() + 1 + name.size() > kMaxWatchedNamesLength) {
        return names;
    }
    return names + "+" + name;
}

// An empty function brings back the real sleep.
void setSleepForTesting(std::function<void(int)> sleep) {
    orvo::MutexLock guard(hooksMutex);
    sleeper = std::move(sleep);
}

void setEpisodeEndHandler(std::function<void()> handler) {
    orvo::MutexLock guard(hooksMutex);
    endHandler = std::move(handler);
}

void runEpisode() {
    auto& sw = StallWatch::shared();
    orvo::TracePoints::emit(0x24222201);
    Episode e;
    // Index and kind are copied at the start, so the whole episode keeps to one slot and one kind
    // of hang.
    e.hung = static_cast<std::uint32_t>(sw.hangSlotIndex.load());
    e.isLaunch = sw.hangIsLaunch;
    auto& hung = sw.stateFile->slot(e.hung);
    DaemonLog::log(1,
                   "stackshot main: Stackshot fired! __taking_stackshot = %d, pid = %d, type=%s, "
                   "RunLoop t/s %llx reports_ok %llu",
                   static_cast<int>(sw.__taking_stackshot.load()), hung.pid,
                   e.isLaunch ? "Launch Hang" : "RunLoop Hang", static_cast<ull>(hung.start),
                   static_cast<ull>(sw.reports_ok.load()));
    e.t0 = orvo::AbsoluteTime::now();
    e.c0 = orvo::Clock::wall().secondsSince1970();
    // A wake-up without a request leaves at once; there is no flag to clear and no capture to
    // convert, so endEpisode() is not called.
    if (sw.__taking_stackshot == 0) {
        DaemonLog::log(0,
                       "stackshot main: BUG: awakened without a request to take a stackshot.  "
                       "Ignoring. (%d)",
                       0);
        return;
    }
    if (!e.isLaunch && hung.pid != INVALID_PID && !isAlive(hung.pid)) {
        DaemonLog::log(0, "stackshot main: process exited before stackshot was collected.");
        endEpisode();
        return;
    }
    nameWatchedProcesses(e);
    // A slot stopped since the request has no pid, and the captures then get an empty unwind list.
    if (hung.pid != INVALID_PID) {
        e.unwind.push_back(hung.pid);
    }
    auto folder = orvo::DeviceRoot::path(kCrashLogFolder);
    (void)orvo::Files::createDirectory(folder);
    // Needs the names collected above. A run-loop hang of "+Foo" gives "stacks+Foo-hang-" followed
    // by the date and ".arhang".
    e.path = uniqueCapturePath(folder + "/stacks" + e.watchedNames +
                               (e.isLaunch ? "-launch-hang-" : "-hang-") + fileDate());
    setActiveCapture(e.path);  // the conversion leaves it alone until the episode ends
    e.c1 = orvo::Clock::wall().secondsSince1970();
    if (e.capturing()) {
        orvo::TracePoints::emit(0x24222209);
        // The first reason quotes the duration stored with the request, while the follow-on
        // captures quote their own fresh measurements.
        e.capture(0, format(e.isLaunch ? "StallWatch launch timeout: %s %.0fms"
                                       : "StallWatch runloop timeout: %s %.0fms",
                            e.watchedNames, sw.hangDurationMs));
        orvo::TracePoints::emit(0x2422220A);
        DaemonLog::log(1,
                       "stackshot main: acquire took %fms thread=%s time=%f processes watched: %s "
                       "launched=%d",
                       (orvo::Clock::wall().secondsSince1970() - e.c1) * 1000, "stackshot", e.c0,
                       e.watchedNames.c_str(), static_cast<int>(e.launchedCount));
    }
    if (followTheHang(e)) {
        pushStatistic(e);
    }
    releaseStoppedRegions();
    endEpisode();
}

void stackshot_thread_main(orvo::Semaphore& semaphore) {
    setWatcherThreadPriority();
    for (;;) {
        // The flag should be 0 here, since endEpisode() clears it; whoever requests an episode has
        // to set it before signalling, or runEpisode() ignores the wake-up.
        if (auto busy = StallWatch::shared().__taking_stackshot.load(); busy != 0) {
            DaemonLog::log(0,
                           "stackshot main: BUG: about to semaphore wait with "
                           "__taking_stackshot=%d",
                           static_cast<int>(busy));
        }
        semaphore.wait();
        runEpisode();
    }
}

}  // namespace stallwatch
