/*
 * Carries the stored preferences into the shared StallWatch object and the log level.
 * refreshPreferences() treats the enabled key as a gate: unless it reads true, the other keys are
 * not applied. checkPreferences() writes defaults into the same store, so a later refresh reads
 * back the values that were in force then.
 */
#include "stallwatchd/Preferences.h"

#include <optional>

#include "platform/defaults/PreferenceStore.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StallWatch.h"
#include "stallwatchd/WatchList.h"

namespace stallwatch {

namespace {

using orvo::PreferenceStore;

std::optional<orvo::Value> read(const char* key) {
    return PreferenceStore::value(key, kPreferenceDomain,
                                  PreferenceStore::User::named(kPreferenceUser),
                                  PreferenceStore::Host::any());
}

void write(const char* key, orvo::Value value) {
    PreferenceStore::setValue(key, std::move(value), kPreferenceDomain,
                              PreferenceStore::User::named(kPreferenceUser),
                              PreferenceStore::Host::any());
}

// A missing value and one that cannot be read as a boolean both count as false.
bool isTrue(const std::optional<orvo::Value>& value) {
    return value && value->asBool().value_or(false);
}

// A duration preference: present and non-zero replaces `current`.
void readDuration(const std::optional<orvo::Value>& value, std::atomic<double>& current,
                  const char* name) {
    // Missing, unreadable and zero all end up as 0 here and leave the current duration in force.
    double ms = value ? value->asReal().value_or(0) : 0;
    if (ms == 0) {
        DaemonLog::log(0, "refreshPreferences: %s missing", name);
        return;
    }
    DaemonLog::log(0, "refreshPreferences: %s: %d ms", name, static_cast<int>(ms));
    if (ms != current) {
        current = ms;
        DaemonLog::log(0, "refreshPreferences: change %s to %f", name, ms);
    }
}

}  // namespace

void synchronizePreferences() {
    (void)PreferenceStore::synchronize(kPreferenceDomain,
                                       PreferenceStore::User::named(kPreferenceUser),
                                       PreferenceStore::Host::any());
}

void refreshPreferences() {
    auto& sw = StallWatch::shared();
    synchronizePreferences();
    // All keys are read right after the synchronization and before any is applied, so the changes
    // below do not affect what is read.
    auto enabled = read("StallWatchEnabled");
    auto duration = read("StallWatchDuration");
    auto launch = read("StallWatchLaunchDuration");
    auto takeStackshots = read("StallWatchTakeStackshots");
    auto logLevel = read("StallWatchLogLevel");
    auto reportPeriod = read("StallWatchReportPeriod");

    // A missing key also switches tracking off. The early return leaves durations, log level and
    // report period as they were.
    if (!isTrue(enabled)) {
        DaemonLog::log(0, "Stall Watch is not enabled, ending tracking and exiting");
        removeAllWatchedProcesses();
        sw.trackingDisabled = true;
        return;
    }
    DaemonLog::log(0, "refreshPreferences: isEnabled");
    sw.trackingDisabled = false;
    readDuration(duration, sw.runloopDuration, "runloopDuration");
    readDuration(launch, sw.launchDuration, "launchDuration");
    if (takeStackshots) {
        sw.takeStackshots = isTrue(takeStackshots);
    }
    // The internal default comes first so that an explicit log level below can override it.
    if (sw.isInternalBuild) {
        DaemonLog::setLevel(1);
    }
    if (logLevel) {
        DaemonLog::setLevel(static_cast<int>(logLevel->asInteger().value_or(0)));
        DaemonLog::log(0, "refreshPreferences: StallWatchLogLevel = %d", DaemonLog::level());
    }
    auto seconds = reportPeriod ? reportPeriod->asInteger() : std::nullopt;
    // A period of 30 seconds or less is ignored and the old one stays. The check on msPerTick
    // keeps the division below from dividing by zero.
    if (seconds && *seconds > 30 && sw.msPerTick > 0) {
        // Converts seconds to clock ticks: with 0.5 ms per tick, 60 s is 60000 ms and becomes
        // 120000 ticks.
        sw.report_period =
            static_cast<std::uint64_t>(static_cast<double>(*seconds) * 1000.0 / sw.msPerTick);
        DaemonLog::log(0, "refreshPreferences: StallWatchReportPeriod = %d",
                       static_cast<int>(*seconds));
    }
}

void checkPreferences() {
    auto& sw = StallWatch::shared();
    // The marker key makes this block a one-time step. It turns the daemon on even if the key was
    // stored as false, but once the marker is true a later choice to switch it off is kept.
    if (!isTrue(read("StallWatchInternalSettingCreated"))) {
        write("StallWatchEnabled", orvo::Value(true));
        DaemonLog::log(0, "checkPreferences: Internal install, force enabled.");
        write("StallWatchInternalSettingCreated", orvo::Value(true));
        write("StallWatchDuration", orvo::Value(sw.runloopDuration.load()));
        write("StallWatchLaunchDuration", orvo::Value(sw.launchDuration.load()));
    }
    // Only an absent key gets the default of true; one that is present but not a boolean reads as
    // false.
    if (auto take = read("StallWatchTakeStackshots")) {
        sw.takeStackshots = isTrue(take);
    } else {
        sw.takeStackshots = true;
        write("StallWatchTakeStackshots", orvo::Value(true));
    }
    DaemonLog::setLevel(1);
    if (auto level = read("StallWatchLogLevel")) {
        // A stored level that is not a number becomes 0, which replaces the level 1 set just
        // above.
        DaemonLog::setLevel(static_cast<int>(level->asInteger().value_or(0)));
        DaemonLog::log(0, "checkPreferences: override StallWatchLogLevel to %d",
                       DaemonLog::level());
    }
}

}  // namespace stallwatch
