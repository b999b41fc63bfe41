// Road benchmark: the scripted road of a bug report (velmar-road, the program beside this one) run
// as a user runs it after the build: its own fresh device root each time, from its start to its
// exit. The figure is the median of the runs (--runs=N, 7 unless given); each run's time and the
// machine's load average are printed beside it. Goal: under 0.4 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <getopt.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kGoalSeconds = 0.4;
constexpr int kDefaultRuns = 7;

void printUsage(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [--runs=N] [--benchmark_...]\n"
                 "Runs velmar-road N times (default %d), each in a fresh device root, and prints\n"
                 "the median of its wall times against the goal of %.1f s.\n"
                 "  --runs=N     runs of the road (1 to 1000)\n"
                 "  --help       this text and Google Benchmark's options\n"
                 "  --version    the program's version\n",
                 program, kDefaultRuns, kGoalSeconds);
}

int runsOption(int argc, char** argv) {
    static const option options[] = {{"runs", required_argument, nullptr, 'r'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'v'},
                                     {nullptr, 0, nullptr, 0}};
    int runs = kDefaultRuns;
    for (int c; (c = ::getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (c == 'r') {
            char* end = nullptr;
            const long value = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || value < 1 || value > 1000) {
                std::fprintf(stderr, "%s: --runs takes a count from 1 to 1000\n", argv[0]);
                std::exit(2);
            }
            runs = static_cast<int>(value);
        } else if (c == 'v') {
            std::printf("%s 1.0\n", argv[0]);
            std::exit(0);
        } else {
            printUsage(c == 'h' ? stdout : stderr, argv[0]);
            std::exit(c == 'h' ? 0 : 2);
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument %s\n", argv[0], argv[optind]);
        std::exit(2);
    }
    return runs;
}

std::string roadProgram() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmar-road").string();
}

double loadAverage() {
    double load = 0;
    return ::getloadavg(&load, 1) == 1 ? load : -1;
}

// The environment of a run: this one's, without a device root (the road makes a fresh one) and
// with transfer agents that end soon after the run instead of idling on.
std::vector<std::string> runEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("ORVO_ROOT=") && !text.starts_with("ORVO_NET_AGENT_IDLE_SECONDS=")) {
            environment.push_back(text);
        }
    }
    environment.push_back("ORVO_NET_AGENT_IDLE_SECONDS=1");
    return environment;
}

// Seconds from the road's start to its exit; negative when it could not start or failed.
double runRoadOnce(const std::string& program, std::vector<std::string> environment) {
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_Road(benchmark::State& state) {
    const std::string program = roadProgram();
    const std::vector<std::string> environment = runEnvironment();
    std::vector<double> times;
    for (auto _ : state) {
        const double load = loadAverage();
        const double seconds = runRoadOnce(program, environment);
        if (seconds < 0) {
            state.SkipWithError(("the road failed: " + program).c_str());
            return;
        }
        std::printf("road run %zu: %.3f s (load average %.1f)\n", times.size() + 1, seconds, load);
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    const double figure = median(times);
    state.counters["median_s"] = figure;
    state.counters["goal_s"] = kGoalSeconds;
    std::printf("road: median %.3f s over %zu runs (%.3f to %.3f s); goal under %.1f s: %s\n",
                figure, times.size(), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), kGoalSeconds,
                figure < kGoalSeconds ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv, [] {
        printUsage(stdout, "bench_road");
        benchmark::PrintDefaultHelp();
    });
    const int runs = runsOption(argc, argv);
    benchmark::RegisterBenchmark("road/report-to-portal", BM_Road)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
