/*
 * Runs the whole task against the scripted provider and checks both the statistics it returns and
 * the requests it issued. Each gather builds a new task and starts a real worker thread, with the
 * lock or background state set beforehand under a fresh device root. Complete runs fix the keys
 * and values, failing requests show which keys depend on which answer, and unlocked states show
 * that the worker asks for nothing. The last test unlocks during a blocked request, so the stop
 * travels from the notification through a real SIGUSR1 to the waiting worker.
 */
#include "fsstats/VolumeStatisticsTask.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fsstats/tests/TaskFixtures.h"
#include "platform/syslog/SystemLog.h"

namespace {

using Types = std::vector<std::uint32_t>;

class VolumeStatisticsTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        useFreshDeviceRoot();
        // Both notifications start at 1, so a run is complete whichever of them the device class
        // selects.
        setState(kLockStateNotification, 1);
        setState(kBackgroundStateNotification, 1);
        provider = std::make_shared<FixtureProvider>();
    }

    // The provider is shared with the task, so a test can arrange it before the call and read its
    // issued list afterwards. The worker has ended by the time this returns, so that list is no
    // longer changing.
    Statistics gather(const std::string& deviceClass = "") {
        VolumeStatisticsTask task(provider, "/private/var", deviceClass);
        return task.gatherVolumeStatistics();
    }

    std::shared_ptr<FixtureProvider> provider;
};

TEST_F(VolumeStatisticsTaskTest, ACompleteRunReportsNinetyKeysWithTheirValues) {
    const auto statistics = gather();
    EXPECT_EQ(statistics.size(), 90u);
    // Type 1 comes first because the volume keys are gathered before the worker starts; the other
    // eleven are the worker's.
    EXPECT_EQ(provider->issued, (Types{1, 2, 3, 11, 4, 8, 9, 12, 7, 5, 6, 10}));
    // FilesCount keeps three digits, so 123,456 becomes 123,000. The sizes are whole megabytes
    // with the fraction dropped: 1,000,000 blocks of 4,096 bytes are 3,906.25 MB, and 250,000 are
    // 976.56. The histogram values are the same sums of j + 1 that the folding test works out.
    const std::map<std::string, std::int64_t> expected = {
        {"FilesCount", 123'000},
        {"DirectoriesCount", 7'890},
        {"MetadataMB", 0},  // 15 blocks of 4 KiB
        {"TotalSize", 3'906},
        {"TotalFreeSize", 976},
        {"dataExtents", 1},
        {"attributeExtents", 4},
        {"PercentFreeExtents", 1},
        {"PercentFreeCatalog", 2},
        {"PercentFreeAttributes", 4},  // word 3: word 2 is not reported
        {"FilesClass1", 1},
        {"FilesClass6", 6},
        {"ExtentsCount6", 888},
        {"NameSize1", 3},
        {"XattrSize9", 867},
        {"SymLinkSize1", 10},
        {"Valence10", 858},
        {"ExtentsSize1", 91},
        {"FileSize15", 732},
        {"FreeExtentSize8", 17},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(statistics.count(key(name)), 1u) << name;
        EXPECT_EQ(statistics.at(key(name)), value) << name;
    }
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(statistics.count(key("FreeExtentSize" + std::to_string(i))), 1u) << i;
    }
}

TEST_F(VolumeStatisticsTaskTest, LargeAnswersAreKeptInSixtyFourBits) {
    // Word 50 then holds exactly 0xFFFFFFFF, and word 0 holds 4,294,967,245.
    provider->wordBase = 0xFFFFFFFFu - 50;  // the largest words that do not wrap
    provider->counts = {4'294'967'295, 2'147'483'647};
    const auto statistics = gather();
    EXPECT_EQ(statistics.at(key("MetadataMB")), 84'000'000);  // 83,886,079 MB before rounding
    EXPECT_EQ(statistics.at(key("FilesCount")), 4'290'000'000);
    EXPECT_EQ(statistics.at(key("DirectoriesCount")), 2'150'000'000);
    // Word 0 rounded to two digits. FilesCount keeps three, which is why a value of nearly the
    // same size gives 4,290,000,000 there.
    EXPECT_EQ(statistics.at(key("FilesClass1")), 4'300'000'000);
    // Words 5 to 41 are 37 times 4,294,967,245 plus the sum of their indexes, 851. The sum is
    // reported unrounded.
    EXPECT_EQ(statistics.at(key("ExtentsCount6")), 158'913'788'916);  // 37 words near 2^32
}

TEST_F(VolumeStatisticsTaskTest, FailuresLeaveOutOnlyTheirOwnKeys) {
    struct Case {
        const char* name;
        std::function<void(FixtureProvider&)> arrange;
        std::set<std::string> missing;
    };
    // These three stand or fall together, since they need both the volume statistics and the
    // type-1 answer. When the volume counts fail, all five volume keys are left out, yet the
    // worker still runs and its keys stay.
    const std::set<std::string> sizes = {key("MetadataMB"), key("TotalSize"), key("TotalFreeSize")};
    auto withCounts = sizes;
    withCounts.insert({key("FilesCount"), key("DirectoriesCount")});
    const Case cases[] = {
        {"the volume counts fail", [](FixtureProvider& p) { p.countsFail = true; }, withCounts},
        {"the volume statistics fail", [](FixtureProvider& p) { p.statisticsFail = true; }, sizes},
        {"the type-1 request fails", [](FixtureProvider& p) { p.failingTypes = {1}; }, sizes},
        {"the name histogram fails",
         [](FixtureProvider& p) { p.failingTypes = {8}; },
         {key("NameSize1"), key("NameSize2"), key("NameSize3"), key("NameSize4"), key("NameSize5"),
          key("NameSize6")}},
        {"the percentages fail",
         [](FixtureProvider& p) { p.failingTypes = {3}; },
         {key("PercentFreeExtents"), key("PercentFreeCatalog"), key("PercentFreeAttributes")}},
    };
    // A run without failures gives the full set of names; each case is then judged by the names it
    // lacks.
    const auto all = keysOf(gather());
    for (const auto& c : cases) {
        provider = std::make_shared<FixtureProvider>();
        c.arrange(*provider);
        const auto keys = keysOf(gather());
        std::set<std::string> missing;
        for (const auto& name : all) {
            if (keys.count(name) == 0) {
                missing.insert(name);
            }
        }
        EXPECT_EQ(missing, c.missing) << c.name;
    }
}

TEST_F(VolumeStatisticsTaskTest, TheWatchedStateFollowsTheDeviceClass) {
    struct Case {
        const char* deviceClass;
        std::uint64_t lockState;
        std::uint64_t backgroundState;
        std::size_t keys;
    };
    // The notification that is not watched holds the opposite value in each row, so watching the
    // wrong one would change the number of keys.
    const Case cases[] = {
        {"", 1, 0, 90},
        {"", 0, 1, 5},  // already unlocked: only the volume keys, no information request
        {"Quennet", 0, 1, 90},
        {"Quennet", 1, 0, 5},
    };
    for (const auto& c : cases) {
        setState(kLockStateNotification, c.lockState);
        setState(kBackgroundStateNotification, c.backgroundState);
        provider = std::make_shared<FixtureProvider>();
        const auto statistics = gather(c.deviceClass);
        EXPECT_EQ(statistics.size(), c.keys) << c.deviceClass << " " << c.lockState;
        if (c.keys == 5) {
            // Type 1 belongs to the volume keys, which do not depend on the lock state, so it is
            // issued even when the device is already unlocked.
            EXPECT_EQ(provider->issued, Types{1});
        }
    }
    EXPECT_STREQ(VolumeStatisticsTask(provider, "/", "Quennet").watchedNotification(),
                 "com.tolvane.quennet.backgroundstate");
    // A device class other than the set-top box falls back to the lock state.
    EXPECT_STREQ(VolumeStatisticsTask(provider, "/", "Phone").watchedNotification(),
                 "com.tolvane.draymoor.lockstate");
}

// Polls once a millisecond and gives up after about ten seconds, so a stop that never arrives
// fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// sigpending() reports signals pending for the calling thread or for the whole process. A signal
// sent to the worker is therefore visible only when the worker itself calls this, as it does from
// the whenBlocking hook.
bool stopSignalPending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGUSR1) == 1;
}

TEST_F(VolumeStatisticsTaskTest, AnUnlockStopsABlockedRequestWithARealSignal) {
    struct Case {
        const char* name;
        bool beforeTheWait;  // the stop arrives between the flag check and the blocking wait
        const char* notification;
        const char* deviceClass;
    };
    const Case cases[] = {
        {"while blocked", false, kLockStateNotification, ""},
        {"just before the wait", true, kLockStateNotification, ""},
        {"the set-top box goes to the background", false, kBackgroundStateNotification, "Quennet"},
    };
    for (const auto& c : cases) {
        provider = std::make_shared<FixtureProvider>();
        provider->blockingType = 4;
        if (c.beforeTheWait) {
            // Runs on the worker just before waitReadable(), while SIGUSR1 is still blocked there.
            // Waiting until the signal is pending proves that the stop came before the wait, which
            // must then end at once with EINTR.
            provider->whenBlocking = [&c] {
                postState(c.notification, 0);
                EXPECT_TRUE(waitFor(&stopSignalPending)) << "the signal waits, blocked";
            };
        }
        // Capturing starts before the thread, so the worker's message cannot be missed.
        orvo::SystemLog::startCapturingForTesting();
        Statistics statistics;
        std::thread activity([&] { statistics = gather(c.deviceClass); });
        // The post waits for blocked, so that the unlock finds the worker inside the type-4
        // request and not in an earlier one.
        if (!c.beforeTheWait) {
            ASSERT_TRUE(waitFor([&] { return provider->blocked.load(); })) << c.name;
            postState(c.notification, 0);
        }
        // The statistics and the issued list are written by other threads without a lock, so they
        // are read after the join.
        activity.join();
        const auto records = orvo::SystemLog::stopCapturingForTesting();
        // Locked again for the next case, which would otherwise start unlocked and never reach the
        // blocking request.
        setState(c.notification, 1);

        EXPECT_EQ(provider->blockResult, EINTR) << c.name;
        EXPECT_EQ(provider->issued, (Types{1, 2, 3, 11, 4})) << c.name;
        // The eight histograms supply 72 of the 90 keys (6 + 6 + 9 + 5 + 10 + 6 + 15 + 15). The
        // stop falls on the first of them, so the 18 keys gathered before it remain.
        EXPECT_EQ(statistics.size(), 18u) << c.name;
        EXPECT_EQ(statistics.count(key("FilesClass6")), 1u) << c.name;
        EXPECT_EQ(statistics.count(key("ExtentsCount1")), 0u) << c.name;
        if (!c.beforeTheWait) {
            ASSERT_EQ(records.size(), 1u) << c.name;
            EXPECT_EQ(records[0].facility, "Plaxen");
            EXPECT_EQ(records[0].priority, 5);
            // The thread number differs from run to run, so the text is compared up to the bracket
            // and then by its final line break.
            EXPECT_EQ(records[0].message.rfind("SIGUSR1 received by TID(", 0), 0u);
            EXPECT_EQ(records[0].message.back(), '\n');
        }
    }
}

}  // namespace
