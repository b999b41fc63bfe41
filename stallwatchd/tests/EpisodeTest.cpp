/*
 * Runs whole capture episodes and checks what each leaves behind: the capture file and its blocks,
 * the sleeps between captures, the pushed statistic, the log line and the slot. A test puts a slot
 * on watch with watch(), hands over the finding with detected(), and only then calls runEpisode();
 * the scenario table can also step in during a sleep through onSleep_. All of it works on the one
 * StallWatch object behind sw(), so the table rebuilds that object before each case. The last test
 * also checks how watched names are joined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>

#include "platform/dispatch/MutexLock.h"
#include "stallwatchd/tests/EpisodeFixture.h"
#include "stallwatchd/tests/TextShape.h"

namespace {

using namespace stallwatch;

// A statistic's key ends in the watched names, each with a '+' in front, so a case that watches
// two apps has to spell out its own key.
constexpr const char* kRunloopKey = "com.tolvane.stallwatch.runloop.+app0";
constexpr const char* kLaunchKey = "com.tolvane.stallwatch.launch.+app0";

class EpisodeTest : public EpisodeFixture {};

// The first capture needs no sleep, and each of the four sleeps is followed by another: 500 + 200
// = 700, + 400 = 1100, + 800 = 1900, + 1800 = 3700. These sums are the durations in the reason
// texts, and the last is the value pushed as the statistic.
TEST_F(EpisodeTest, LastingRunLoopHangWritesFiveCapturesWithTheirBlocks) {
    watch(0, kSlotCheckedIn, 500);
    detected(0, false, 500);
    runEpisode();

    EXPECT_EQ(sleeps_, (std::vector<int>{200, 400, 800, 1800}));
    auto files = captures();
    ASSERT_EQ(files.size(), 1u);
    auto folder = orvo::DeviceRoot::path(kCrashLogFolder) + "/";
    // The folder is matched as it is: a temporary root's name may hold an 'X' of its own.
    ASSERT_TRUE(files[0].starts_with(folder)) << files[0];
    EXPECT_TRUE(
        hasShape(files[0].substr(folder.size()), "stacks+app0-hang-####-##-##-######.arhang"))
        << files[0];
    struct stat status {};
    ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto all = blocks(files[0]);
    // Five captures share the one file with three blocks each, in the order stackshot, process
    // list, strings. Capture k therefore starts at block 3 * k, and block 14 holds the strings of
    // the last one.
    ASSERT_EQ(all.size(), 15u);
    const char* reasons[] = {"StallWatch runloop timeout: +app0 500ms",
                             "StallWatch Runloop continued hang: +app0 700ms",
                             "StallWatch Runloop continued hang: +app0 1100ms",
                             "StallWatch Runloop continued hang: +app0 1900ms",
                             "StallWatch Runloop continued hang: +app0 3700ms"};
    for (std::size_t k = 0; k < 5; ++k) {
        const auto& shot = all[3 * k];
        const auto& list = all[3 * k + 1];
        const auto& strings = all[3 * k + 2];
        ASSERT_EQ(shot.type, ARTRACE_BLOCK_STACKSHOT);
        // The payload is eight bytes longer than the fixture's stackshot, which comes first and
        // unchanged; a reader has to cut those eight off the end.
        ASSERT_EQ(shot.payload.size(), stackshotBytes_.size() + 8);
        EXPECT_EQ(shot.payload.substr(0, stackshotBytes_.size()), stackshotBytes_);
        ASSERT_EQ(list.type, ARTRACE_BLOCK_JETSAM_PRIORITY_LIST);
        ASSERT_EQ(list.payload.size(), 48u);
        std::int32_t pid = 0;
        std::memcpy(&pid, list.payload.data(), 4);
        EXPECT_EQ(pid, 1000);
        ASSERT_EQ(strings.type, ARTRACE_BLOCK_STRINGS);
        ASSERT_FALSE(strings.payload.empty());
        // The text ends in a NUL and holds no other one, so find() has to hit the very last
        // position.
        EXPECT_EQ(strings.payload.back(), '\0');
        EXPECT_EQ(strings.payload.find('\0'), strings.payload.size() - 1);
        const auto& text = strings.payload;
        EXPECT_TRUE(text.starts_with("{\"bug_type\":\"188\",\"os_version\":\"")) << text;
        EXPECT_NE(text.find("\nIncident Identifier: "), std::string::npos);
        EXPECT_NE(text.find("\nHardware Model:      "), std::string::npos);
        EXPECT_NE(text.find("NO UDID\nKernel version:      "), std::string::npos);
        EXPECT_NE(text.find("\nException Code:      0x00badbad\nReason:              " +
                            std::string(reasons[k]) + "\n\nThermal data unavailable\n\n"),
                  std::string::npos)
            << text;
    }
    // One incident identifier for the whole file.
    auto id = [](const std::string& text) {
        auto at = text.find("Incident Identifier: ");
        // The label with its trailing space is 21 characters long and the identifier 36.
        return text.substr(at + 21, 36);
    };
    EXPECT_EQ(id(all[2].payload), id(all[14].payload));
    EXPECT_TRUE(hasShape(id(all[2].payload), "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"));

    EXPECT_EQ(statistic(kRunloopKey), std::vector<double>{3700});
    // While this is not 0, checkForHangs() answers busy, so an episode that failed to bring it
    // back down would stop later hangs from being found.
    EXPECT_EQ(sw().__taking_stackshot.load(), 0u);
    // Counted once for the episode, not once per capture: five captures leave it at 1.
    EXPECT_EQ(sw().stateFile->slot(0).stackshotCount, 1u);
}

TEST_F(EpisodeTest, ScenariosEndAsTabled) {
    // One row of the table. setUp runs before the episode; onSleep, which may be null, runs during
    // it and gets the number of the sleep, counted from 1. An empty pushed means that nothing may
    // arrive under key.
    struct Case {
        const char* name;
        std::function<void(EpisodeTest&)> setUp;
        std::function<void(EpisodeTest&, int sleep)> onSleep;
        std::size_t stackshots;
        const char* key;
        std::vector<double> pushed;
        const char* logLine;
    };
    const std::vector<Case> cases{
        {"run-loop hang over before the first capture",
         [](EpisodeTest& t) {
             // A hang that turns out to be over still leaves its one capture in the file; only the
             // statistic is left out.
             t.watch(0, kSlotCheckedIn, 500);
             t.detected(0, false, 500);
             t.words_[0][0] = t.now();  // the run loop turned after checkForHangs looked
         },
         nullptr,
         1,
         kRunloopKey,
         {},
         "Timestamp on runloop has advanced, no hang to report."},
        {"a second checked-in app does not end the hung one's episode",
         [](EpisodeTest& t) {
             // Both watched names go into the key, not just the hung one. The healthy app's recent
             // turn must not stop the episode after the first capture, so the value is 500 + 200 =
             // 700.
             t.watch(0, kSlotCheckedIn, 500);
             t.watch(1, kSlotCheckedIn, 1);  // healthy, named last
             t.detected(0, false, 500);
         },
         nullptr,
         2,
         "com.tolvane.stallwatch.runloop.+app0+app1",
         {700},
         "END HANG - run loop turned in"},
        {"an idle run loop during the follow-ons is no hang",
         [](EpisodeTest& t) {
             t.watch(0, kSlotCheckedIn, 500);
             t.detected(0, false, 500);
         },
         [](EpisodeTest& t, int sleep) {
             // The 200 ms of this sleep are not counted: the value pushed stays at the 500 ms of
             // the last capture.
             if (sleep == 1) {
                 t.words_[0][1] = 32;  // about to wait, timestamp still old
             }
         },
         1,
         kRunloopKey,
         {500},
         "END HANG - run loop turned in"},
        {"launch that checks in during the follow-ons",
         [](EpisodeTest& t) {
             t.watch(0, kSlotLaunching, 1300);
             t.detected(0, true, 1300);
         },
         [](EpisodeTest& t, int sleep) {
             // By the second sleep there are two captures, at 1300 and 1300 + 200 = 1500 ms.
             // Checking in now ends the hang, so the 400 ms of this sleep are left out and 1500 is
             // pushed, still under the launch key.
             if (sleep == 2) {
                 auto region = orvo::SharedRegion::create(24, "episode-test");
                 auto* words = static_cast<std::uint64_t*>(region.value()->address());
                 words[0] = t.now();
                 auto& slot = t.sw().stateFile->slot(0);
                 slot.heartbeat = reinterpret_cast<std::uint64_t>(words);
                 {
                     // The slot holds only the bare address of the words, so the region has to
                     // outlive this callback; it is handed to heartbeats[0] under the list lock.
                     orvo::MutexLock guard(t.sw().watchListLock);
                     t.sw().heartbeats[0] = std::move(region.value());
                 }
                 // The state changes last, once the address and its owner are in place, because a
                 // checked-in slot is judged by its heartbeat words.
                 slot.state = kSlotCheckedIn;
             }
         },
         2,
         kLaunchKey,
         {1500},
         "END HANG - run loop turned in"},
        {"no token left for a capture still pushes the statistic",
         [](EpisodeTest& t) {
             t.sw().reports_ok = 1;
             t.watch(0, kSlotCheckedIn, 500);
             t.detected(0, false, 500);
         },
         nullptr,
         0,
         kRunloopKey,
         {3700},
         "END HANG - loop exhausted"},
        {"a stackshot that does not fit writes nothing but the hang is measured",
         [](EpisodeTest& t) {
             orvo::Stackshot::useFixtureForTesting("", true);
             t.watch(0, kSlotCheckedIn, 500);
             t.detected(0, false, 500);
         },
         nullptr,
         0,
         kRunloopKey,
         {3700},
         "Failed to capture stackshot: "},
        {"a hang of 19,999 ms is pushed",
         [](EpisodeTest& t) {
             // The four sleeps add 3200 ms, so the start is chosen to land on the wanted total:
             // 16799 + 3200 = 19999 is pushed, 16800 + 3200 = 20000 is refused. The five captures
             // are written either way.
             t.watch(0, kSlotCheckedIn, 19999 - 3200);
             t.detected(0, false, 19999 - 3200);
         },
         nullptr,
         5,
         kRunloopKey,
         {19999},
         "END HANG - loop exhausted"},
        {"a hang of 20,000 ms is not",
         [](EpisodeTest& t) {
             t.watch(0, kSlotCheckedIn, 20000 - 3200);
             t.detected(0, false, 20000 - 3200);
         },
         nullptr,
         5,
         kRunloopKey,
         {},
         "BUG: surely this is an invalid duration? 20000"},
        {"a process gone before the capture ends the episode",
         [](EpisodeTest& t) {
             t.watch(0, kSlotCheckedIn, 500);
             t.detected(0, false, 500);
             // Pid 1000 is the process of slot 0. Once its name cannot be found it counts as gone,
             // and neither a capture nor a statistic follows.
             orvo::ProcessNames::setNameForTesting(1000, std::nullopt);
         },
         nullptr,
         0,
         kRunloopKey,
         {},
         "process exited before stackshot was collected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sw().reset();
        // Clears the files of the case before, so that captures() finds only those of this one.
        // The state file has to be created again afterwards.
        std::filesystem::remove_all(orvo::DeviceRoot::path("/"));
        auto file = StateFile::create(orvo::DeviceRoot::path(kStateFilePath));
        sw().stateFile.emplace(std::move(file.value()));
        sw().msPerTick = 125 * 0.000001 / 3;
        sw().takeStackshots = true;
        // Puts the normal stackshot back after the case whose stackshot does not fit.
        orvo::Stackshot::useFixtureForTesting(stackshotBytes_);
        sleeps_.clear();
        // The wrapper refers to c, so it is good for this round only and is replaced in each one.
        onSleep_ =
            c.onSleep ? std::function<void(int)>([&](int n) { c.onSleep(*this, n); }) : nullptr;
        c.setUp(*this);
        runEpisode();
        std::size_t shots = 0;
        for (const auto& path : captures()) {
            for (const auto& block : blocks(path)) {
                shots += block.type == ARTRACE_BLOCK_STACKSHOT;
            }
        }
        EXPECT_EQ(shots, c.stackshots);
        auto pushed = statistic(c.key);
        // An ASSERT, because the loop below indexes c.pushed by the size of pushed.
        ASSERT_EQ(pushed.size(), c.pushed.size());
        for (std::size_t i = 0; i < pushed.size(); ++i) {
            EXPECT_NEAR(pushed[i], c.pushed[i], 0.01);
        }
        EXPECT_TRUE(logged(c.logLine));
        EXPECT_EQ(sw().__taking_stackshot.load(), 0u);
    }
}

// The follow-ons end at 1300 + 3200 = 4500 ms. After 35 polls the launch is exactly 8000 ms old,
// which is not yet more than 8 s, so a 36th is needed and ends at 8100. The polls add no capture
// and do not lengthen the statistic, which stays at 4500.
TEST_F(EpisodeTest, LaunchThatNeverFinishesIsGivenUpAndItsSlotForgotten) {
    watch(0, kSlotLaunching, 1300);
    detected(0, true, 1300);
    runEpisode();
    // Four follow-ons (3.2 s after 1.3 s), then 100 ms polls until more than 8 s have passed
    // since the launch began.
    ASSERT_EQ(sleeps_.size(), 4u + 36u);
    EXPECT_EQ(std::count(sleeps_.begin() + 4, sleeps_.end(), 100), 36);
    auto& slot = sw().stateFile->slot(0);
    EXPECT_EQ(slot.state, kSlotIdle);
    EXPECT_EQ(slot.pid, -1);
    EXPECT_EQ(std::string(slot.name), "");
    {
        orvo::MutexLock guard(sw().watchListLock);
        EXPECT_EQ(sw().watchList, nullptr);
    }
    EXPECT_EQ(statistic(kLaunchKey), std::vector<double>{4500});
    EXPECT_TRUE(logged("Launch has taken too long. It deserves to die."));
    auto all = blocks(captures().at(0));
    ASSERT_EQ(all.size(), 15u);
    // A launch has its own exception code, 0x01badbad against 0x00badbad for a run loop, and its
    // own wording. Block 5 holds the strings of the second capture, taken at 1300 + 200 = 1500 ms.
    EXPECT_NE(all[2].payload.find("Exception Code:      0x01badbad\nReason:              "
                                  "StallWatch launch timeout: +app0 1300ms\n"),
              std::string::npos);
    EXPECT_NE(all[5].payload.find("Reason:              StallWatch launch hang: +app0 1500ms\n"),
              std::string::npos);
}

TEST_F(EpisodeTest, EpisodesInOneSecondWriteTwoFilesAndNamesStaySafe) {
    // Two short episodes (each over after its first capture) on a clock that does not move.
    for (int episode = 0; episode < 2; ++episode) {
        watch(0, kSlotCheckedIn, 500);
        {
            orvo::MutexLock guard(sw().watchListLock);
            // In the second round the first round's watch is still on the list, so it is unlinked
            // and freed in one step. In the first round next is null and the delete does nothing.
            delete std::exchange(sw().watchList->next, nullptr);  // one watch per slot
        }
        detected(0, false, 500);
        // A heartbeat newer than the one detected() started from ends the episode after its first
        // capture, hence no sleeps and three blocks per file.
        words_[0][0] = now() + 1;
        runEpisode();
    }
    EXPECT_TRUE(sleeps_.empty());
    auto files = captures();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    EXPECT_EQ(blocks(files[0]).size(), 3u);
    EXPECT_EQ(blocks(files[1]).size(), 3u);

    struct Name {
        std::string names;
        const char* slot;
        std::string expected;
    };
    // A '/' becomes '_' so that a process name cannot add a folder to the file's path. The length
    // limit counts the '+': (max - 4) + 1 + 3 = max still fits, (max - 3) + 1 + 3 = max + 1 does
    // not, and then the whole name is left off, not cut short.
    const std::vector<Name> names{
        {"", "Velmar", "+Velmar"},
        {"+a", "kworker/0:1", "+a+kworker_0:1"},
        {std::string(kMaxWatchedNamesLength - 3, 'x'), "abc",
         std::string(kMaxWatchedNamesLength - 3, 'x')},
        {std::string(kMaxWatchedNamesLength - 4, 'x'), "abc",
         std::string(kMaxWatchedNamesLength - 4, 'x') + "+abc"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(appendWatchedName(n.names, n.slot), n.expected) << n.slot;
    }
}

}  // namespace
