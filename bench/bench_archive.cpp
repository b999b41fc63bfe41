// Submission archive benchmark: a 200 MiB folder of mixed files (half text logs that compress
// well, half random bytes that do not, in nested folders) packed by QVKArchive into a
// gzip-compressed ustar archive, and in the same run by `tar czf` (GNU tar piping into gzip).
// Prints both wall-clock times, the archive sizes and the ratio QVKArchive / tar (the goal is at
// most 1.15).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "sync/QVKArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kLogFiles = 50;     // 2 MiB each
constexpr int kRandomFiles = 25;  // 4 MiB each

// A run of log lines with timestamps, process names and numbers: text that compresses about as
// well as real system logs.
std::string logText(std::size_t size, std::mt19937& generator) {
    static const std::vector<std::string> processes = {"kernel", "stallwatchd", "Velmar",
                                                       "mediad", "locationd",   "backupd"};
    static const std::vector<std::string> words = {
        "connection", "timeout",  "retrying", "request", "completed", "state", "changed",
        "memory",     "pressure", "warning",  "session", "invalid",   "token", "upload"};
    std::string text;
    text.reserve(size + 256);
    char line[256];
    while (text.size() < size) {
        unsigned value = generator();
        std::snprintf(
            line, sizeof line,
            "2024-03-%02u %02u:%02u:%02u.%03u %s[%u] <Notice>: %s %s %s id=%u took %u ms\n",
            1 + value % 28, value % 24, (value >> 5) % 60, (value >> 11) % 60, (value >> 3) % 1000,
            processes[value % processes.size()].c_str(), 100 + (value >> 7) % 900,
            words[value % words.size()].c_str(), words[(value >> 4) % words.size()].c_str(),
            words[(value >> 9) % words.size()].c_str(), value % 100000, (value >> 13) % 5000);
        text += line;
    }
    text.resize(size);
    return text;
}

std::string randomBytes(std::size_t size, std::mt19937& generator) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::uint32_t word = generator();
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

// The folder to archive, made once for the whole run and removed at its end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "bench-archive-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::mt19937 generator(42);
        for (int i = 0; i < kLogFiles; ++i) {
            write(source() / ("logs/day-" + std::to_string(i % 5)) /
                      ("system-" + std::to_string(i) + ".log"),
                  logText(2 * kMiB, generator));
        }
        for (int i = 0; i < kRandomFiles; ++i) {
            write(source() / "captures" / ("capture-" + std::to_string(i) + ".bin"),
                  randomBytes(4 * kMiB, generator));
        }
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path source() const { return root_ / "Submission"; }
    fs::path archive(const char* name) const { return root_ / name; }

private:
    static void write(const fs::path& path, const std::string& bytes) {
        orvo::Files::createDirectory(path.parent_path());
        orvo::Files::writeAtomically(path, bytes);
    }

    fs::path root_;
};

BenchFolder* gFolder = nullptr;

void setArchiveSize(benchmark::State& state, const fs::path& archive) {
    std::error_code code;
    state.counters["archive_MiB"] =
        static_cast<double>(fs::file_size(archive, code)) / static_cast<double>(kMiB);
}

void BM_QVKArchive(benchmark::State& state) {
    fs::path archivePath = gFolder->archive("qvk.tar.gz");
    for (auto _ : state) {
        std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(archivePath);
        if (!archive) {
            state.SkipWithError("the archive could not be created");
            return;
        }
        for (const char* folder : {"captures", "logs"}) {
            archive->addDirectoryToArchive(gFolder->source() / folder, folder);
        }
        if (!archive->closeArchive()) {
            state.SkipWithError("the archive failed");
            return;
        }
    }
    setArchiveSize(state, archivePath);
}

void BM_TarCzf(benchmark::State& state) {
    fs::path archivePath = gFolder->archive("tar.tar.gz");
    std::string command = "tar czf '" + archivePath.string() + "' -C '" +
                          gFolder->source().string() + "' captures logs";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tar czf failed");
            return;
        }
    }
    setArchiveSize(state, archivePath);
}

BENCHMARK(BM_QVKArchive)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_TarCzf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Keeps each benchmark's mean wall-clock time, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                means_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio() const {
        auto archive = means_.find("BM_QVKArchive");
        auto tar = means_.find("BM_TarCzf");
        if (archive == means_.end() || tar == means_.end() || tar->second <= 0) {
            return;
        }
        std::printf("\nQVKArchive %.0f ms, tar czf %.0f ms (means): ratio %.3f (goal <= 1.15)\n",
                    archive->second, tar->second, archive->second / tar->second);
    }

private:
    std::map<std::string, double> means_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BenchFolder folder;
    gFolder = &folder;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
