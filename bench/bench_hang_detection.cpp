// Hang-detection benchmark: the real stallwatchd program in a temporary device root.
//
// Latency: this process checks in through its main run loop, then blocks the loop for the
// threshold (300 ms) plus one second, three times; each time the delay from the threshold's
// passing to the first complete capture on disk is measured. Aim: within 1.1 × the threshold
// plus one timer tick (330 + 300 ms).
// Idle cost: 120 idle apps (stallwatchd-test-app) check in; the daemon's CPU time over a window
// is scaled to an hour. Aim: under 0.1 % of one core (3.6 s an hour).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/dispatch/Heartbeat.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/notify/AppStateService.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Measures a watchdog daemon in two ways, each against a fresh Device that owns a temporary root
// and the daemon process. The idle benchmark starts many apps, announces them, waits for their
// slots in the daemon's state file and then reads the daemon's CPU clock around a quiet window.
// The latency benchmark announces this process itself, blocks its own main run loop and polls the
// capture folder from inside the block. Everything started here finds the root through an
// environment variable, so the Device has to exist before any app is spawned.
constexpr int kThresholdMs = 300;
// Equal to the number of slots that checkedIn() reads. With a larger value the count could not
// reach it, and the wait for check-ins would run to its time limit.
constexpr int kIdleApps = 120;

// Looks beside the running executable, so the result does not depend on the working directory.
std::string siblingProgram(const char* name) {
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

pid_t spawn(const std::string& program, std::vector<std::string> arguments) {
    // Inserted before the pointers are collected: argv points into these strings, and a later
    // insertion could move them.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid
                                                                                             : -1;
}

// SIGKILL cannot be caught or ignored, so the wait does not depend on the program's cooperation.
// Collecting the status leaves no zombie behind.
void reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A fresh device root with tracking and captures on, and the daemon running in it.
struct Device {
    // The order matters: ORVO_ROOT is set first because spawn() passes on this process's
    // environment, and the preferences are on disk before the daemon starts. The variable is
    // process-wide, so a later Device replaces the root for everything spawned after it.
    Device() {
        std::string pattern = (fs::temp_directory_path() / "bench-hang-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        ::setenv("ORVO_ROOT", root.c_str(), 1);
        orvo::Dictionary prefs{{"StallWatchEnabled", orvo::Value(true)},
                               {"StallWatchTakeStackshots", orvo::Value(true)},
                               {"StallWatchDuration", orvo::Value(kThresholdMs)}};
        auto path = root / "var/mobile/Library/Preferences/com.tolvane.da.plist";
        fs::create_directories(path.parent_path());
        (void)orvo::Files::writeAtomically(
            path, *orvo::PropertyList::write(orvo::Value(prefs), orvo::PropertyList::Format::Xml));
        daemon = spawn(siblingProgram("stallwatchd"), {});
        // The entry in the services folder is taken as the sign that the daemon is up; posting an
        // app state before then could go unheard.
        while (!fs::exists(root / "var/run/services/com.tolvane.stallwatchd")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // app-state watch ready
    }
    ~Device() {
        // The daemon is ended before its root is removed, so it cannot write new files into the
        // folder during the removal.
        reap(daemon);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void launch(pid_t pid) const {
        (void)orvo::AppStateService::post(
            {{orvo::AppStateService::kStateKey, orvo::Value(8)},
             {orvo::AppStateService::kIsExtensionKey, orvo::Value(0)},
             {orvo::AppStateService::kProcessIdentifierKey, orvo::Value(static_cast<int>(pid))}});
    }
    // Slots in state 2, read from the daemon's state file.
    int checkedIn() const {
        std::ifstream in(root / "var/tmp/Stallwatch.state", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        int count = 0;
        // The last slot's state lies at 64 + 119 * 136 + 24 = 16272 and ends at 16276, so the size
        // check of 16384 covers every read. A missing or shorter file counts as no slots.
        for (std::size_t slot = 0; slot < 120 && bytes.size() >= 16384; ++slot) {
            std::uint32_t state = 0;
            std::memcpy(&state, bytes.data() + 64 + slot * 136 + 24, 4);
            count += state == 2;
        }
        return count;
    }
    // The daemon's CPU time, ended threads included, to the nanosecond.
    double cpuSeconds() const {
        // Returns -1 when the clock cannot be found or read.
        clockid_t clock{};
        timespec time{};
        if (::clock_getcpuclockid(daemon, &clock) != 0 || ::clock_gettime(clock, &time) != 0) {
            return -1;
        }
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    }
    // A capture with at least one complete stackshot (three blocks) exists.
    bool captured() const {
        auto folder = root / "Library/Logs/Pellowtracker";
        // A listing that fails counts as no captures, so polling can begin before the folder
        // exists.
        for (const auto& name : orvo::Files::list(folder).valueOr(std::vector<std::string>{})) {
            if (!name.ends_with(".arhang")) {
                continue;
            }
            auto bytes = orvo::Files::read(folder / name).valueOr(orvo::Data{});
            // Blocks start after the first 4096 bytes, and each holds its whole length, its 8-byte
            // head included, at offset 4. Three blocks of 100 bytes in a file of 4396 move the
            // position from 4096 to 4196, 4296 and 4396, which gives three; with one byte less the
            // third does not fit and the capture is not yet complete.
            std::size_t at = 4096;
            int blocks = 0;
            while (at + 8 <= bytes.size()) {
                std::uint32_t length = 0;
                std::memcpy(&length, bytes.data() + at + 4, 4);
                // A length under 8 could not cover the block's own head, and a length of 0 would
                // keep the loop in place for ever. A block reaching past the end is still being
                // written or was cut short.
                if (length < 8 || at + length > bytes.size()) {
                    break;
                }
                at += length;
                ++blocks;
            }
            if (blocks >= 3) {
                return true;
            }
        }
        return false;
    }
    // Called before each hang; otherwise a capture left from the previous one would be found at
    // once and measured as this one's.
    void clearCaptures() const {
        std::error_code ignored;
        fs::remove_all(root / "Library/Logs/Pellowtracker", ignored);
    }

    fs::path root;
    pid_t daemon = -1;
};

void BM_IdleCostOf120Apps(benchmark::State& state) {
    for (auto _ : state) {
        Device device;
        std::vector<pid_t> apps;
        // Slots go by process name, so every app has its own.
        for (int i = 0; i < kIdleApps; ++i) {
            apps.push_back(
                spawn(siblingProgram("stallwatchd-test-app"),
                      {"--name", "idle" + std::to_string(i), "--delay-checkin", "3000"}));
        }
        for (int i = 0; i < kIdleApps; ++i) {
            auto comm = "/proc/" + std::to_string(apps[i]) + "/comm";
            auto expected = "idle" + std::to_string(i) + "\n";
            // The kernel shows the spawned program's name until the app takes its own. Announcing
            // it earlier could let the daemon see the shared name, and the apps would then compete
            // for one slot. The kernel ends comm with a line feed, so the expected text has one
            // too.
            for (;;) {
                auto bytes = orvo::Files::read(comm).valueOr(orvo::Data{});
                if (std::string(bytes.begin(), bytes.end()) == expected) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            device.launch(apps[i]);
        }
        // If some apps have not checked in after 30 s, the measurement goes on with those that
        // have, and their number is reported beside the cost.
        auto limit = Clock::now() + std::chrono::seconds(30);
        while (device.checkedIn() < kIdleApps && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        int checkedIn = device.checkedIn();
        // Lets the work of the check-ins die down before the first CPU reading.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double before = device.cpuSeconds();
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(20));
        // Uses the time that really passed, since a sleep can last longer than asked.
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        double cpu = device.cpuSeconds() - before;
        // For example, 0.02 s of CPU over 20 s is 3.6 s an hour, or 0.1 % of one core.
        double perHour = cpu / seconds * 3600;
        state.counters["checked_in"] = checkedIn;
        state.counters["cpu_s_per_hour"] = perHour;
        state.counters["core_percent"] = perHour / 3600 * 100;
        std::printf(
            "idle cost: %d apps checked in, %.4f s of CPU over %.1f s = %.2f s an hour = "
            "%.4f %% of one core (aim < 0.1 %%)\n",
            checkedIn, cpu, seconds, perHour, perHour / 36);
        for (pid_t app : apps) {
            reap(app);
        }
    }
}
// One iteration, since each one sets up all the apps and then measures for 20 s; the library would
// otherwise choose the count itself.
BENCHMARK(BM_IdleCostOf120Apps)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DetectionLatency(benchmark::State& state) {
    for (auto _ : state) {
        Device device;
        // This process plays the watched app, so the hang can be timed from inside it.
        device.launch(::getpid());
        std::vector<double> latencies;
        // The run loop checks in when it first runs; each block below hangs it.
        for (int hang = 0; hang < 3; ++hang) {
            device.clearCaptures();
            // Stays -1 if no complete capture appears. The block below writes to it by reference,
            // so the run loop has to finish that block before this pass ends.
            double latency = -1;
            orvo::Queue::main()->asyncAfter(std::chrono::milliseconds(400), [&] {
                auto hangStart = Clock::now();
                auto threshold = hangStart + std::chrono::milliseconds(kThresholdMs);
                auto end = threshold + std::chrono::seconds(1);
                // Runs on the main run loop's own thread, so the loop stays blocked for the full
                // 1.3 s even after a capture is found. Only the first find is recorded, and the 2
                // ms sleep limits how finely the delay is resolved.
                while (Clock::now() < end) {
                    if (latency < 0 && device.captured()) {
                        latency =
                            std::chrono::duration<double, std::milli>(Clock::now() - threshold)
                                .count();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            // The 6 s leave ample room for the 400 ms delay and the 1.3 s block.
            orvo::RunLoop::main().runMode(orvo::RunLoop::kDefaultMode, std::chrono::seconds(6));
            latencies.push_back(latency);
        }
        double worst = 0;
        for (double l : latencies) {
            // The aim is counted from the threshold: a tenth of it (30 ms) plus one timer tick of
            // 300 ms makes 330 ms.
            std::printf("detection latency after the threshold: %.1f ms (aim <= %.0f ms)\n", l,
                        0.1 * kThresholdMs + kThresholdMs);
            // A hang without a capture counts as 1e9 ms, so it shows as the worst case instead of
            // passing as a small negative delay.
            worst = std::max(worst, l < 0 ? 1e9 : l);
        }
        state.counters["checked_in"] = orvo::Heartbeat::isCheckedIn();
        state.counters["worst_latency_ms"] = worst;
    }
}
BENCHMARK(BM_DetectionLatency)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
