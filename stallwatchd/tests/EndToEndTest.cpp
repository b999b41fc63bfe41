/*
 * Runs the daemon and a test app as separate processes on one sandboxed device root, and follows a
 * hang from the app to the report on disk, the statistics sample and the slot in the state file. A
 * Scenario gives the app's arguments and the texts to expect, so one test body serves both the run
 * loop hang and the launch hang. The order matters: preferences are written before the daemon is
 * spawned, the daemon is up before the app starts, and the app has taken its name before its pid
 * is announced. Time is real here, so the steps poll with a limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/notify/AppStateService.h"
#include "platform/stats/StatisticsSink.h"
#include "stallwatchd/tests/ChildProcess.h"
#include "stallwatchd/tests/TextShape.h"
#include "testing/support/DeviceSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

namespace fs = std::filesystem;
using orvo::Value;
using Clock = std::chrono::steady_clock;

// Waits (real time, polling) until `done` holds.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    // The steady clock isn't moved by changes to the wall clock, so the limit holds.
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a condition that came true during the final sleep.
    return done();
}

struct Scenario {
    const char* name;
    std::vector<std::string> appArguments;
    const char* kind;       // "-hang-" or "-launch-hang-"
    const char* code;       // the exception code line
    const char* reason;     // start of the first report's reason
    const char* statistic;  // the distribution key
};

class EndToEndTest : public ::testing::TestWithParam<Scenario> {
protected:
    void startDaemon() {
        orvo::Dictionary prefs{{"StallWatchEnabled", Value(true)},
                               {"StallWatchTakeStackshots", Value(true)}};
        auto path = sandbox_.root() / "var/mobile/Library/Preferences/com.tolvane.da.plist";
        fs::create_directories(path.parent_path());
        ASSERT_THAT(
            orvo::Files::writeAtomically(
                path, *orvo::PropertyList::write(Value(prefs), orvo::PropertyList::Format::Xml)),
            IsOk());
        // TZ=UTC makes the dates in the daemon's file names agree with the UTC date the test works
        // out.
        daemon_ = std::make_unique<ChildProcess>(STALLWATCHD_PROGRAM, std::vector<std::string>{},
                                                 sandbox_.root().string(),
                                                 std::vector<std::string>{"TZ=UTC"});
        ASSERT_TRUE(waitFor(
            [&] {
                return fs::exists(sandbox_.root() / "var/run/services/com.tolvane.stallwatchd") &&
                       fs::exists(sandbox_.root() / "var/run/notify");
            },
            std::chrono::seconds(10)));
        // The two paths say nothing about start-up work done after they appear; this pause leaves
        // time for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    void launch(pid_t pid) {
        ASSERT_TRUE(orvo::AppStateService::post(
            {{orvo::AppStateService::kStateKey, Value(8)},
             {orvo::AppStateService::kIsExtensionKey, Value(0)},
             {orvo::AppStateService::kProcessIdentifierKey, Value(static_cast<int>(pid))}}));
    }
    std::vector<std::string> crashLogFiles() {
        std::vector<std::string> names;
        auto folder = sandbox_.root() / "Library/Logs/Pellowtracker";
        // A folder that can't be listed, such as one not created yet, counts as empty, so the test
        // can poll from the start.
        for (const auto& name : orvo::Files::list(folder).valueOr(std::vector<std::string>{})) {
            names.push_back(name);
        }
        return names;
    }
    // The slot holding the name in the daemon's state file: its pid and state.
    std::optional<std::pair<std::int32_t, std::uint32_t>> slotNamed(const std::string& name) {
        auto bytes =
            orvo::Files::read(sandbox_.root() / "var/tmp/Stallwatch.state").valueOr(orvo::Data{});
        // The layout is read by offset, independently of the daemon's own types: a 64-byte header
        // and 120 slots of 136 bytes, 64 + 16320 = 16384 bytes in all. Slot 1 starts at 200, with
        // its state at 224, its pid at 296 and its name at 300. Any other file size ends the loop
        // at once, so a missing or short file is never indexed.
        for (std::size_t i = 0; i < 120 && bytes.size() == 16384; ++i) {
            const auto* slot = bytes.data() + 64 + i * 136;
            if (std::string(reinterpret_cast<const char*>(slot + 100)) == name) {
                std::int32_t pid = 0;
                std::uint32_t state = 0;
                std::memcpy(&pid, slot + 96, 4);
                std::memcpy(&state, slot + 24, 4);
                return std::pair(pid, state);
            }
        }
        return std::nullopt;
    }

    // The sandbox is declared before the daemon and so destroyed after it: the daemon is killed
    // and reaped before its device root goes away.
    DeviceSandbox sandbox_;
    std::unique_ptr<ChildProcess> daemon_;
};

TEST_P(EndToEndTest, HangBecomesAReportAndAStatistic) {
    const auto& s = GetParam();
    startDaemon();
    auto arguments = s.appArguments;
    arguments.insert(arguments.begin(), {"--name", "e2eapp"});
    ChildProcess app(STALLWATCHD_TEST_APP, arguments, sandbox_.root().string());
    // The kernel gives the process name with a newline at the end. Until the app has renamed
    // itself its pid goes by another name, and the report, statistic and slot are all looked up
    // under "e2eapp".
    ASSERT_TRUE(waitFor(
        [&] {
            auto comm = orvo::Files::read("/proc/" + std::to_string(app.pid()) + "/comm")
                            .valueOr(orvo::Data{});
            return std::string(comm.begin(), comm.end()) == "e2eapp\n";
        },
        std::chrono::seconds(5)));
    launch(app.pid());

    std::string report;
    ASSERT_TRUE(waitFor(
        [&] {
            auto files = crashLogFiles();
            // A capture that is still there, under either suffix, means the conversion hasn't
            // finished. The report is accepted only once none is left, so it isn't read half done.
            bool pending = std::any_of(files.begin(), files.end(), [](const std::string& f) {
                return f.ends_with(".arhang") || f.ends_with(".processing");
            });
            for (const auto& f : files) {
                if (f.ends_with("-0.ips") && !pending) {
                    report = f;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(20)))
        << ::testing::PrintToString(crashLogFiles());

    char today[16];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    std::strftime(today, sizeof today, "%Y-%m-%d", &utc);
    EXPECT_TRUE(hasShape(report, std::string("stacks+e2eapp") + s.kind + today + "-######-0.ips"))
        << report;
    auto bytes = orvo::Files::read(sandbox_.root() / "Library/Logs/Pellowtracker" / report)
                     .valueOr(orvo::Data{});
    std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.starts_with("{\"bug_type\":\"188\",\"os_version\":\"")) << text.substr(0, 200);
    EXPECT_NE(text.find(s.code), std::string::npos);
    EXPECT_NE(text.find(std::string("Reason:              ") + s.reason), std::string::npos)
        << text.substr(0, 1200);
    EXPECT_NE(text.find("\nProcess " + std::to_string(app.pid()) + " e2eapp threads:\n"),
              std::string::npos);

    auto samples = orvo::StatisticsSink::samples(s.statistic);
    ASSERT_TRUE(samples);
    // One hang must give exactly one sample. The bounds are wide because the hang runs in real
    // time on a machine that may be busy.
    ASSERT_EQ(samples->size(), 1u);
    EXPECT_GT(samples->front(), 300);
    EXPECT_LT(samples->front(), 20000);

    // The app's exit frees its slot.
    ASSERT_TRUE(slotNamed("e2eapp"));
    EXPECT_EQ(slotNamed("e2eapp")->first, app.pid());
    // Stopped by hand rather than by the destructor, so the daemon can be watched reacting to the
    // exit.
    app.stop();
    // A freed slot keeps its name, which is why it can still be found; its pid becomes -1 and its
    // state 0.
    EXPECT_TRUE(waitFor([&] { return slotNamed("e2eapp")->first == -1; }, std::chrono::seconds(5)));
    EXPECT_EQ(slotNamed("e2eapp")->second, 0u);
}

// The first app checks in after 300 ms, soon enough to count as launched, and hangs for 1500 ms
// later on. The second holds its check-in back for 2000 ms, so the same daemon reports a launch
// timeout, with another exception code and another statistics key.
INSTANTIATE_TEST_SUITE_P(Scenarios, EndToEndTest,
                         ::testing::Values(Scenario{"RunLoopHang",
                                                    {"--delay-checkin", "300", "--hang-after",
                                                     "500", "--hang-for", "1500"},
                                                    "-hang-",
                                                    "Exception Code:      0x00badbad\n",
                                                    "StallWatch runloop timeout: +e2eapp ",
                                                    "com.tolvane.stallwatch.runloop.+e2eapp"},
                                           Scenario{"LaunchHang",
                                                    {"--delay-checkin", "2000"},
                                                    "-launch-hang-",
                                                    "Exception Code:      0x01badbad\n",
                                                    "StallWatch launch timeout: +e2eapp ",
                                                    "com.tolvane.stallwatch.launch.+e2eapp"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
