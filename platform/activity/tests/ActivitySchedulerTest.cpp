/*
 * Drives the scheduler on the virtual clock with a property list written to a temporary file.
 * Handlers run on queue threads, so the fixture collects the states they see under a mutex, and
 * the test thread waits for a given number of them before it moves the clock on or compares. One
 * test follows the timing of a repeating activity, the other covers refusals.
 */
#include "platform/activity/ActivityScheduler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {
namespace {

class ActivitySchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched before anything is registered, so that deadlines are computed on the clock the
        // tests advance.
        Clock::useVirtual();
        // The process id keeps test processes running side by side from sharing a file.
        path = std::filesystem::temp_directory_path() /
               ("activity-" + std::to_string(::getpid()) + ".plist");
    }
    void TearDown() override {
        // Registrations are dropped first: a block still pending then finds no entry and returns
        // before it reaches a handler that points into this fixture.
        ActivityScheduler::resetForTesting();
        Clock::useReal();
        std::filesystem::remove(path);
    }

    void writeDescription(const std::string& activities) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a test loads it.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                               "<dict><key>Activities</key><dict>"
                            << activities << "</dict></dict></plist>";
    }

    // Records the states the handler was called with and waits for them.
    void record(BackgroundActivity& activity) {
        MutexLock lock(mutex);
        states.push_back(activity.state());
        changed.notify_all();
    }
    bool waitForStates(std::size_t count) {
        MutexLock lock(mutex);
        // The five seconds are real time and bound the wait when a state never comes.
        return changed.wait_for(lock.native(), std::chrono::seconds(5),
                                [&]() ORVO_REQUIRES(mutex) { return states.size() >= count; });
    }
    std::vector<std::int64_t> recorded() {
        MutexLock lock(mutex);
        return states;
    }

    std::filesystem::path path;
    Mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> states;
};

TEST_F(ActivitySchedulerTest, ChecksInThenRunsAfterTheDelayAndEveryIntervalAndOnDemand) {
    writeDescription(
        "<key>test.activity</key><dict><key>Interval</key><integer>60</integer>"
        "<key>Delay</key><integer>10</integer></dict>");
    ASSERT_TRUE(ActivityScheduler::loadLaunchDescription(path.string()));
    ASSERT_TRUE(ActivityScheduler::registerWithCheckIn(
        "test.activity", [this](BackgroundActivity& activity) { record(activity); }));
    ASSERT_TRUE(waitForStates(1));
    EXPECT_EQ(recorded(), std::vector<std::int64_t>{BackgroundActivity::kCheckIn});

    // Counting from registration: the run at 10 sets the next for 70, the run on demand at 69
    // moves it to 129, the block for 70 is dropped, and 69 + 1 + 59 = 129 brings the fourth state.
    // The scheduler reads the time before it calls the handler, so advancing as soon as a state is
    // recorded does not shift the next deadline.
    Clock::advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitForStates(2));
    Clock::advance(std::chrono::seconds(59));
    ASSERT_TRUE(ActivityScheduler::runNow("test.activity"));
    ASSERT_TRUE(waitForStates(3));
    Clock::advance(std::chrono::seconds(1));  // the old schedule was replaced by the run on demand
    Clock::advance(std::chrono::seconds(59));
    ASSERT_TRUE(waitForStates(4));
    EXPECT_EQ(recorded(), (std::vector<std::int64_t>{0, 2, 2, 2}));
}

TEST_F(ActivitySchedulerTest, RefusesWhatItCannotSchedule) {
    EXPECT_FALSE(ActivityScheduler::loadLaunchDescription(path.string())) << "no file";
    writeDescription(
        "<key>good</key><dict><key>Interval</key><real>1.5</real></dict>"
        "<key>zero</key><dict><key>Interval</key><integer>0</integer></dict>"
        "<key>negative.delay</key><dict><key>Interval</key><integer>5</integer>"
        "<key>Delay</key><integer>-1</integer></dict>");
    // Loading succeeds although two of the activities are unusable, because schedule values are
    // checked at registration.
    ASSERT_TRUE(ActivityScheduler::loadLaunchDescription(path.string()));
    const auto ignore = [](BackgroundActivity&) {};
    for (const char* name : {"zero", "negative.delay", "unknown"}) {
        EXPECT_FALSE(ActivityScheduler::registerWithCheckIn(name, ignore)) << name;
    }
    EXPECT_TRUE(ActivityScheduler::registerWithCheckIn("good", ignore));
    EXPECT_FALSE(ActivityScheduler::registerWithCheckIn("good", ignore)) << "twice";
    EXPECT_EQ(ActivityScheduler::runNow("unknown").error().code, ENOENT);
}

}  // namespace
}  // namespace orvo
