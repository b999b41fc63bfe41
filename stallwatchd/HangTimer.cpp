/*
 * Takes one clock reading per tick and judges everything against it, from the token refill to the
 * age of each slot. checkForHangs() passes its gates, then scanForHang() sends each slot to the
 * launch test or the run-loop test. The test that finds a hang writes the duration, slot index and
 * kind into the shared StallWatch object, and its true return makes checkForHangs() spend a token
 * and signal. Those fields must be complete before the signal, because the hang thread works from
 * them.
 */
#include "stallwatchd/HangTimer.h"

#include <array>

#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/TracePoints.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StallWatch.h"
#include "stallwatchd/ThreadSetup.h"
#include "stallwatchd/WatchList.h"

namespace stallwatch {

namespace {

// A first heartbeat word with every bit set marks a process that has begun to exit, so it must be
// tested before the word is used as a time.
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};
orvo::Semaphore* stackshotSemaphore = nullptr;

using ull = unsigned long long;

// Adds at most one token per call, however long the wait was, because last_stackshot_time moves up
// to now with each token. With report_period 3000 and max_reports 3, a token needs more than 1000
// ticks; after 5000 idle ticks the bucket still gains one, and the next needs another 1000. A
// detected hang moves the same time, so it restarts the wait too.
void refillToken(StallWatch& sw, std::uint64_t now) {
    std::uint64_t since = now - sw.last_stackshot_time;
    if (since > sw.report_period / sw.max_reports && sw.reports_ok < sw.max_reports) {
        std::uint64_t old = sw.reports_ok;
        DaemonLog::log(0,
                       "Replenish tokens from %llu to %llu - now/last_stackshot_time: %llx - %llx "
                       "= %llx report_period=%llx max_reports=%llx",
                       static_cast<ull>(old), static_cast<ull>(old + 1), static_cast<ull>(now),
                       static_cast<ull>(sw.last_stackshot_time), static_cast<ull>(since),
                       static_cast<ull>(sw.report_period), static_cast<ull>(sw.max_reports));
        sw.reports_ok = old + 1;
        sw.last_stackshot_time = now;
    }
}

// The comparison comes before the unsigned subtraction, which would otherwise wrap to a huge age
// and report a hang. With now 4000 and since 5000 the result is 0.0.
double elapsedMs(std::uint64_t now, std::uint64_t since, double msPerTick) {
    return now < since ? 0.0 : static_cast<double>(now - since) * msPerTick;
}

// A launching slot past launchDuration.
bool isLaunchHang(StallWatch& sw, watch_slot& slot, std::uint32_t index, std::uint64_t now) {
    // A start time ahead of the clock is only logged; elapsedMs() then gives 0, which normally
    // stays within the limit and ends the test below.
    if (now < slot.start) {
        DaemonLog::log(0, "BUG: checkForHangs2: time shouldn't move backwards %llx %llx",
                       static_cast<ull>(now), static_cast<ull>(slot.start));
    }
    double elapsed = elapsedMs(now, slot.start, sw.msPerTick);
    double limit = sw.launchDuration;
    if (elapsed <= limit) {
        return false;
    }
    // An age this far past the limit is logged as doubtful but still reported. With a limit of
    // 1000 ms, 2500 ms is a plain launch hang and 3500 ms gets the extra message.
    if (elapsed > 3 * limit) {
        DaemonLog::log(0,
                       "BUG? checkForHangs: Launch hang on %s(%d) indicates >3x the timeout.  %f "
                       "vs. %f",
                       slot.name, slot.pid, elapsed, limit);
    }
    DaemonLog::log(1,
                   "checkForHangs - Launch hang detected: %s(%d) msSinceLastCheckin: %f (%f), "
                   "index: %d",
                   slot.name, slot.pid, elapsed, limit, static_cast<int>(index));
    sw.hangDurationMs = elapsed;
    sw.hangSlotIndex = index;
    sw.hangIsLaunch = true;
    return true;
}

// A checked-in slot whose run loop has not turned for runloopDuration and is not waiting.
bool isRunLoopHang(StallWatch& sw, watch_slot& slot, std::uint32_t index, std::uint64_t now) {
    // These words are shared memory that the watched process can change during the test, so the
    // decision uses the copies taken below and not repeated reads.
    const auto* words = heartbeatWords(slot);
    std::uint64_t first = words[0];
    if (first == kAllBits) {
        DaemonLog::log(1,
                       "checkForHangs: Process has begun to exit: %s(%d) shmem contents: %llx "
                       "%llx %llx mapped at %llx",
                       slot.name, slot.pid, static_cast<ull>(first), static_cast<ull>(words[1]),
                       static_cast<ull>(words[2]), static_cast<ull>(slot.heartbeat));
        return false;
    }
    // From here the slot's start holds the last check-in instead of the launch time, and the
    // copies keep the words as they were when the hang was judged.
    slot.start = first;
    slot.activityCopy = words[1];
    slot.thirdWordCopy = words[2];
    // The second read catches a process that began to exit after the first one; the age itself
    // still comes from the first read.
    std::uint64_t second = words[0];
    if (second < first) {
        DaemonLog::log(0,
                       "BUG: checkForHangs: time shouldn't move backwards %llx %llx (%llx %llx "
                       "%llx) at %llx",
                       static_cast<ull>(first), static_cast<ull>(second),
                       static_cast<ull>(words[0]), static_cast<ull>(words[1]),
                       static_cast<ull>(words[2]), static_cast<ull>(slot.heartbeat));
    }
    double elapsed = elapsedMs(now, first, sw.msPerTick);
    // All three conditions must hold: too old, not about to wait, and not exiting. An idle app can
    // be far past runloopDuration and is still no hang while its activity word is 32.
    if (!(elapsed > sw.runloopDuration && slot.activityCopy != 32 && second != kAllBits)) {
        return false;
    }
    DaemonLog::log(0, "checkForHangs: Run loop hang: %s(%d) msSinceLastCheckin %f (%f)", slot.name,
                   slot.pid, elapsed, sw.runloopDuration.load());
    DaemonLog::log(
        0, "checkForHangs: Debug:  shmem: %llx %llx %llx (at %llx)  mat=%llx  Delta %.1fs",
        static_cast<ull>(words[0]), static_cast<ull>(words[1]), static_cast<ull>(words[2]),
        static_cast<ull>(slot.heartbeat), static_cast<ull>(now), elapsed / 1000.0);
    sw.hangDurationMs = elapsed;
    sw.hangSlotIndex = index;
    sw.hangIsLaunch = false;
    return true;
}

// Returns at the first hang, so slots later in the list are not examined in this tick and the
// shared hang fields describe one slot only.
bool scanForHang(StallWatch& sw, std::uint64_t now) {
    std::array<std::int32_t, kMaxSlots> indices{};
    std::size_t count = 0;
    {
        // The lock covers just the copying of the indices, so the tests and their logging do not
        // hold up other users of the list. The size check keeps a longer list from running past
        // the array.
        orvo::MutexLock guard(sw.watchListLock);
        for (auto* entry = sw.watchList; entry && count < indices.size(); entry = entry->next) {
            indices[count++] = entry->slotIndex;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto index = static_cast<std::uint32_t>(indices[i]);
        auto& slot = sw.stateFile->slot(index);
        // An invalid pid is logged and the slot is still tested like the others.
        if (slot.pid == INVALID_PID) {
            DaemonLog::log(1, "BUG: checkForHangs: We are watching an INVALID_PID: %s(%d)",
                           slot.name, slot.pid);
        }
        if (slot.state == kSlotLaunching) {
            if (isLaunchHang(sw, slot, index, now)) {
                return true;
            }
        } else if (slot.heartbeat != 0) {
            if (isRunLoopHang(sw, slot, index, now)) {
                return true;
            }
        } else {
            DaemonLog::log(2, "checkForHangs: appState = %d, %s(%d) shmem @ %p (%p)",
                           static_cast<int>(slot.state), slot.name, slot.pid, nullptr, nullptr);
        }
    }
    return false;
}

// Every return of checkForHangs() goes through here, so each start trace point is paired with an
// end trace point that carries the result.
HangTimerSkip finish(HangTimerSkip code) {
    orvo::TracePoints::emit(0x24222216, static_cast<std::uint64_t>(code));
    return code;
}

}  // namespace

void setHangSemaphore(orvo::Semaphore* semaphore) {
    stackshotSemaphore = semaphore;
}

HangTimerSkip checkForHangs() {
    auto& sw = StallWatch::shared();
    std::uint64_t now = orvo::AbsoluteTime::now();
    orvo::TracePoints::emit(0x24222215);
    setWatcherThreadPriority();
    // The refill runs before the gates, so tokens also build up while tracking is off or an
    // episode is running.
    refillToken(sw, now);
    if (sw.trackingDisabled) {
        DaemonLog::log(3, "Not enabled, so suppress taking stackshots and measurements.");
        return finish(HangTimerSkip::disabled);
    }
    if (sw.reports_ok == 0) {
        std::uint64_t seconds = (now - sw.last_stackshot_time) / 24'000'000;
        // Limits the message to ticks where the computed count is a multiple of 30, such as 0, 30
        // or 60, instead of logging at every skipped tick.
        if (seconds % 30 == 0) {
            DaemonLog::log(3,
                           "Skipping because it's too soon - hit rate limit %llu seconds ago "
                           "[rate limited message]",
                           static_cast<ull>(seconds));
        }
        return finish(HangTimerSkip::noToken);
    }
    if (sw.__taking_stackshot != 0) {
        DaemonLog::log(2,
                       "Timer fired while still taking previous stackshot - ignore this period.");
        return finish(HangTimerSkip::busy);
    }
    if (scanForHang(sw, now)) {
        // The busy mark and the token are settled before the signal, so the woken thread finds the
        // daemon already marked busy.
        ++sw.__taking_stackshot;
        --sw.reports_ok;
        sw.last_stackshot_time = now;
        if (stackshotSemaphore) {
            stackshotSemaphore->signal();
        }
    }
    // The result is the same with or without a hang: it says that the scan ran, not what it found.
    return finish(HangTimerSkip::scanned);
}

}  // namespace stallwatch
