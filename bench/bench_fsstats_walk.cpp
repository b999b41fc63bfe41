// File-system statistics benchmark: the real information provider walking a tree of 100,000
// files (1,000 folders of 100 files of 0 to 4 KiB) and answering the file-size histogram,
// paired in the same run with `find DIR -printf '%s\n'` over the same tree. The goal: no slower
// than find (a time ratio of at most 1.0).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PairedRuns.h"
#include "fsstats/TreeWalkProvider.h"

namespace {

namespace fs = std::filesystem;

// Builds a tree of small files in a temporary folder, then times two ways of reading every file's
// size and reports them as a pair. Each side returns its seconds, or -1 when its run failed. Both
// sides find the tree through one global pointer, so main sets it before the first walk and keeps
// the tree alive until the last run has ended.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// Tells the provider that nothing has asked it to stop, so the timed query runs to its end.
class Never : public Interruption {
public:
    bool requested() const override { return false; }
    int waitReadable(int) const override { return 0; }
};

class BenchTree {
public:
    BenchTree() {
        std::string pattern = (fs::temp_directory_path() / "bench-fsstats-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const std::string bytes(4096, 'x');
        for (int folder = 0; folder < kFolders; ++folder) {
            const auto path = root_ / ("group-" + std::to_string(folder / 50)) /
                              ("folder-" + std::to_string(folder));
            fs::create_directories(path);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                // Sizes run from 0 to 4096, so a write stays within the 4096-byte buffer: folder
                // 999, file 99 gives 8280 % 4097 = 86 bytes. The temporary stream closes at the
                // end of the statement.
                std::ofstream(path / ("file-" + std::to_string(file) + ".dat"))
                    .write(bytes.data(), (folder * 7 + file * 13) % 4097);
            }
        }
    }
    ~BenchTree() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

BenchTree* gTree = nullptr;

double providerWalk() {
    TreeWalkProvider provider;
    FileSystemInfoRequest request;
    // Prepared before the clock starts, so that only the two provider calls are timed.
    request.prepare(6);
    bool ok = true;
    const double seconds = bench::PairedRuns::seconds([&] {
        const auto counts = provider.volumeCounts(gTree->root().string());
        // A wrong file count skips the query, and the run is then reported as failed, not as fast.
        ok = counts && counts->files == kFolders * kFilesPerFolder &&
             provider.query(gTree->root().string(), request, Never()) == 0;
    });
    return ok ? seconds : -1;
}

double find() {
    // The shell's single quotes hand \n to find as two characters, which find itself turns into a
    // line end. The time includes starting the shell and find.
    const std::string command = "find '" + gTree->root().string() + "' -printf '%s\\n' >/dev/null";
    int status = 0;
    const double seconds =
        bench::PairedRuns::seconds([&] { status = std::system(command.c_str()); });
    return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Goes first because it takes the library's own flags out of argv before the remaining options
    // are read.
    benchmark::Initialize(&argc, argv);
    const int pairs = bench::PairedRuns::pairsOption(
        argc, argv, 5, "The file-system walk over 100,000 files against find -printf '%s\\n'.");
    BenchTree tree;
    gTree = &tree;
    providerWalk();  // warms the caches for both sides
    bench::PairedRuns::add({"fsstats/walk-100k-files",
                            "find -printf '%s\\n'",
                            bench::Compare::time,
                            1.0,
                            &providerWalk,
                            &find,
                            {}},
                           pairs);
    benchmark::RunSpecifiedBenchmarks();
    bench::PairedRuns::printSummary();
    benchmark::Shutdown();
    return 0;
}
