/*
 * Checks how the daemon turns its preference domain into settings: at start, on an internal build,
 * and when a change is announced while it runs. Preferences are written first, then startDaemon()
 * reads them, and the results are taken from the shared StallWatch object, DaemonLog and the
 * stored domain. These outlive a single daemon, so a test that starts a second one first ends the
 * old one and resets the shared object.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/MutexLock.h"
#include "platform/notify/NamedNotification.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/Preferences.h"
#include "stallwatchd/tests/DaemonFixture.h"

namespace {

using namespace stallwatch;
using orvo::Dictionary;
using orvo::Value;

class PreferencesTest : public DaemonFixture {};

TEST_F(PreferencesTest, ValuesOfTheDomainTakeEffectAsTabled) {
    struct Case {
        const char* name;
        Dictionary preferences;
        bool trackingDisabled;
        double runloopDuration;
        double launchDuration;
        std::uint64_t reportPeriod;
        bool takeStackshots;
        int logLevel;
    };
    // In ticks, at 24,000,000 a second: 3600 s * 24,000,000 = 86,400,000,000, so the default
    // period is one hour.
    const std::uint64_t defaultPeriod = 86'400'000'000ULL;
    // Without StallWatchEnabled tracking stays off, and a duration given next to a false value is
    // ignored: 500 leaves 300 in place. A duration of 0 falls back to the default just as a
    // missing one does. The period is given in seconds and has to be above 30: 31 becomes 31 *
    // 24,000,000 = 744,000,000 ticks.
    const std::vector<Case> cases{
        {"nothing set", {}, true, 300, 1200, defaultPeriod, false, 0},
        {"disabled",
         {{"StallWatchEnabled", Value(false)}, {"StallWatchDuration", Value(500)}},
         true,
         300,
         1200,
         defaultPeriod,
         false,
         0},
        {"enabled, durations missing",
         {{"StallWatchEnabled", Value(true)}},
         false,
         300,
         1200,
         defaultPeriod,
         false,
         0},
        {"durations of 0",
         {{"StallWatchEnabled", Value(true)},
          {"StallWatchDuration", Value(0)},
          {"StallWatchLaunchDuration", Value(0)}},
         false,
         300,
         1200,
         defaultPeriod,
         false,
         0},
        {"durations set",
         {{"StallWatchEnabled", Value(true)},
          {"StallWatchDuration", Value(450)},
          {"StallWatchLaunchDuration", Value(2500.0)},
          {"StallWatchTakeStackshots", Value(true)},
          {"StallWatchLogLevel", Value(3)}},
         false,
         450,
         2500,
         defaultPeriod,
         true,
         3},
        {"period of 30 ignored",
         {{"StallWatchEnabled", Value(true)}, {"StallWatchReportPeriod", Value(30)}},
         false,
         300,
         1200,
         defaultPeriod,
         false,
         0},
        {"period of 31 taken",
         {{"StallWatchEnabled", Value(true)}, {"StallWatchReportPeriod", Value(31)}},
         false,
         300,
         1200,
         31ULL * 24'000'000,
         false,
         0},
    };
    for (const auto& c : cases) {
        sw().reset();
        // The level is kept outside sw(), so the 3 set by one row would otherwise carry over into
        // the next, which expects 0.
        DaemonLog::setLevel(0);
        orvo::PreferenceStore::resetForTesting();
        writePreferences(c.preferences);
        startDaemon();
        EXPECT_EQ(sw().trackingDisabled.load(), c.trackingDisabled) << c.name;
        EXPECT_EQ(sw().runloopDuration.load(), c.runloopDuration) << c.name;
        EXPECT_EQ(sw().launchDuration.load(), c.launchDuration) << c.name;
        // The period comes from a conversion to ticks, so a rounding difference of up to 2 is
        // allowed.
        EXPECT_NEAR(static_cast<double>(sw().report_period), static_cast<double>(c.reportPeriod), 2)
            << c.name;
        EXPECT_EQ(sw().takeStackshots.load(), c.takeStackshots) << c.name;
        EXPECT_EQ(DaemonLog::level(), c.logLevel) << c.name;
        // Ends this row's daemon before the next row resets the object it works on.
        daemon_.reset();
    }
    EXPECT_TRUE(logged("Stall Watch is not enabled, ending tracking and exiting"));
    EXPECT_TRUE(logged("refreshPreferences: runloopDuration missing"));
}

TEST_F(PreferencesTest, InternalBuildWritesItsFiveKeysOnlyOnItsFirstRun) {
    orvo::DeviceProperties::Answers internal;
    internal.internalBuild = true;
    // Has to be in place before startDaemon(), which decides on the first-run keys.
    orvo::DeviceProperties::setAnswersForTesting(internal);
    startDaemon();
    auto written = readPreferences();
    EXPECT_EQ(written["StallWatchEnabled"], Value(true));
    EXPECT_EQ(written["StallWatchInternalSettingCreated"], Value(true));
    EXPECT_EQ(written["StallWatchDuration"].asReal(), 300.0);
    EXPECT_EQ(written["StallWatchLaunchDuration"].asReal(), 1200.0);
    EXPECT_EQ(written["StallWatchTakeStackshots"], Value(true));
    EXPECT_EQ(written.size(), 5u);
    EXPECT_FALSE(sw().trackingDisabled);
    EXPECT_TRUE(sw().takeStackshots);
    // The log level rises to 1 although no key for it is among the five.
    EXPECT_EQ(DaemonLog::level(), 1);
    EXPECT_TRUE(logged("checkPreferences: Internal install, force enabled."));

    // A later run with the keys present and the stackshot key removed writes only that key.
    daemon_.reset();
    sw().reset();
    // Four of the five keys remain. The second run has to add the missing one and leave the
    // changed duration alone, so the size is 5 again and 800 survives instead of going back to
    // 300.
    written.erase("StallWatchTakeStackshots");
    written["StallWatchDuration"] = Value(800);
    writePreferences(written);
    orvo::PreferenceStore::resetForTesting();
    startDaemon();
    auto again = readPreferences();
    EXPECT_EQ(again["StallWatchDuration"], Value(800));
    EXPECT_EQ(again["StallWatchTakeStackshots"], Value(true));
    EXPECT_EQ(again.size(), 5u);
    EXPECT_EQ(sw().runloopDuration.load(), 800);
}

TEST_F(PreferencesTest, ChangeNotificationRereadsAndDisablingDropsEveryWatch) {
    writePreferences({{"StallWatchEnabled", Value(true)}});
    startDaemon();
    {
        // The daemon is already running, so the watch is planted under the lock that guards the
        // list.
        orvo::MutexLock guard(sw().watchListLock);
        sw().stateFile->header().count = 1;
        slot(0).pid = 77;
        slot(0).state = kSlotLaunching;
        sw().watchList = new watch_entry{nullptr, 0};
    }
    writePreferences({{"StallWatchEnabled", Value(false)}});
    ASSERT_TRUE(orvo::NamedNotification::post(kPrefsChangedNotification));
    // Only the flag is waited for, so the watches must already be dropped by the time it is seen
    // here.
    ASSERT_TRUE(orvo::runMainUntil([&] { return sw().trackingDisabled.load(); }));
    {
        orvo::MutexLock guard(sw().watchListLock);
        EXPECT_EQ(sw().watchList, nullptr);
    }
    // Disabling clears the slot as well as the list: pid -1 and idle, the same state in which a
    // launch that was given up leaves its slot.
    EXPECT_EQ(slot(0).pid, -1);
    EXPECT_EQ(slot(0).state, kSlotIdle);
}

}  // namespace
