// Submission archive benchmark: a 200 MiB folder of mixed files (half text logs that compress
// well, half random bytes that do not, in nested folders) packed by QVKArchive into a
// gzip-compressed ustar archive, paired in the same run with
// - `tar czf` (GNU tar piping into gzip), with QVKArchive on every processor and on 8 of them
//   (the goal: at most 0.3 of tar's time on 8 cores);
// - the same entries written by libarchive through its own gzip filter: zlib level 6 on one
//   thread (the goal: the same compressed size within 1 %).
// Prints the medians of the paired times and of their ratios, and each archive's size.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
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
    // A sample that cannot be written would measure a smaller tree: the run stops instead.
    static void write(const fs::path& path, const std::string& bytes) {
        orvo::Status written = orvo::Files::createDirectory(path.parent_path());
        if (written.ok()) {
            written = orvo::Files::writeAtomically(path, bytes);
        }
        if (!written.ok()) {
            std::fprintf(stderr, "bench_archive: %s\n", written.error().description().c_str());
            std::exit(1);
        }
    }

    fs::path root_;
};

BenchFolder* gFolder = nullptr;
std::map<std::string, double> gSizes;  // the last archive of each kind, in MiB

double mebibytes(const fs::path& file) {
    std::error_code code;
    return static_cast<double>(fs::file_size(file, code)) / static_cast<double>(kMiB);
}

// Runs `work` with the calling thread, and so the threads it starts, on the first `count`
// processors it may use (all of them for 0).
template <class Work>
void onProcessors(std::size_t count, Work&& work) {
    cpu_set_t saved;
    ::sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0;
         cpu < CPU_SETSIZE && (count == 0 || taken < static_cast<int>(count)); ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    }
    ::sched_setaffinity(0, sizeof some, &some);
    work();
    ::sched_setaffinity(0, sizeof saved, &saved);
}

double qvkArchive(std::size_t processors) {
    const fs::path path = gFolder->archive("qvk.tar.gz");
    bool ok = false;
    double seconds = 0;
    onProcessors(processors, [&] {
        seconds = bench::PairedRuns::seconds([&] {
            std::unique_ptr<QVKArchive> archive = QVKArchive::initWithPath(path);
            if (archive) {
                for (const char* folder : {"captures", "logs"}) {
                    archive->addDirectoryToArchive(gFolder->source() / folder, folder);
                }
                ok = archive->closeArchive().has_value();
            }
        });
    });
    gSizes["QVKArchive"] = mebibytes(path);
    return ok ? seconds : -1;
}

double tarCzf() {
    const fs::path path = gFolder->archive("tar.tar.gz");
    const std::string command =
        "tar czf '" + path.string() + "' -C '" + gFolder->source().string() + "' captures logs";
    int status = 0;
    const double seconds =
        bench::PairedRuns::seconds([&] { status = std::system(command.c_str()); });
    gSizes["tar czf"] = mebibytes(path);
    return status == 0 ? seconds : -1;
}

// The same entries in the same order, through libarchive's gzip filter: zlib level 6, one thread.
class SingleThreadArchive {
public:
    explicit SingleThreadArchive(const fs::path& path) : handle_(archive_write_new()) {
        ok_ = archive_write_add_filter_gzip(handle_) == ARCHIVE_OK &&
              archive_write_set_format_ustar(handle_) == ARCHIVE_OK &&
              archive_write_open_filename(handle_, path.c_str()) == ARCHIVE_OK;
    }
    SingleThreadArchive(const SingleThreadArchive&) = delete;
    SingleThreadArchive& operator=(const SingleThreadArchive&) = delete;
    ~SingleThreadArchive() { archive_write_free(handle_); }

    void addFolder(const fs::path& folder, const std::string& name) {
        for (const std::string& child :
             orvo::Files::list(folder).valueOr(std::vector<std::string>{})) {
            if (orvo::Files::isDirectory(folder / child)) {
                addFolder(folder / child, name + "/" + child);
            } else {
                addFile(folder / child, name + "/" + child);
            }
        }
    }
    bool close() { return ok_ && archive_write_close(handle_) == ARCHIVE_OK; }

private:
    void addFile(const fs::path& path, const std::string& name) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            ok_ = false;
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_stat(entry, &status);
        archive_entry_set_pathname(entry, name.c_str());
        ok_ = ok_ && archive_write_header(handle_, entry) == ARCHIVE_OK;
        archive_entry_free(entry);
        char buffer[8192];
        for (ssize_t n; ok_ && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            ok_ = archive_write_data(handle_, buffer, static_cast<std::size_t>(n)) == n;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    struct archive* handle_;
    bool ok_ = false;
};

double singleThreadZlib() {
    const fs::path path = gFolder->archive("zlib.tar.gz");
    bool ok = false;
    const double seconds = bench::PairedRuns::seconds([&] {
        SingleThreadArchive archive(path);
        for (const char* folder : {"captures", "logs"}) {
            archive.addFolder(gFolder->source() / folder, folder);
        }
        ok = archive.close();
    });
    gSizes["zlib level 6, one thread"] = mebibytes(path);
    return ok ? seconds : -1;
}

void printSizes() {
    const double ours = gSizes["QVKArchive"];
    std::printf("\nArchive sizes (last run of each):\n");
    for (const auto& [name, size] : gSizes) {
        std::printf("  %-26s %8.2f MiB (QVKArchive / this: %.4f)\n", name.c_str(), size,
                    size > 0 ? ours / size : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = bench::PairedRuns::parseOptions(
        &argc, argv, 3, "A 200 MiB submission archive against tar czf and one-thread zlib.");
    BenchFolder folder;
    gFolder = &folder;
    using bench::Compare;
    bench::PairedRuns::add({"archive/all-cores",
                            "tar czf",
                            Compare::time,
                            0,
                            [] { return qvkArchive(0); },
                            [] { return tarCzf(); },
                            {}},
                           pairs);
    bench::PairedRuns::add({"archive/8-cores",
                            "tar czf",
                            Compare::time,
                            0.3,
                            [] { return qvkArchive(8); },
                            [] { return tarCzf(); },
                            {}},
                           pairs);
    bench::PairedRuns::add({"archive/against-one-thread",
                            "zlib level 6, one thread",
                            Compare::time,
                            0,
                            [] { return qvkArchive(0); },
                            [] { return singleThreadZlib(); },
                            {}},
                           pairs);
    benchmark::RunSpecifiedBenchmarks();
    bench::PairedRuns::printSummary();
    printSizes();
    benchmark::Shutdown();
    return 0;
}
