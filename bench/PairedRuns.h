// PairedRuns: ratios of a subject and its peer measured side by side in one process.
//
// Each case is one Google Benchmark of N iterations (N from --pairs); an iteration runs one pair,
// the subject first on even pairs and the peer first on odd ones, so that a drift of the
// machine's load or caches falls on both sides alike. Each side is a function that does its own
// set-up and returns the seconds of its timed region only. The benchmark's time is the subject's;
// its counters and the summary give the median seconds of each side and the median of the pairs'
// ratios, never a division of two single runs.
//
// A case compares rates (peer seconds / subject seconds: 1.0 is as fast as the peer, the goal is
// a floor) or times (subject seconds / peer seconds: the goal is a ceiling). A side that fails
// returns a negative number; the case then stops with the error it gave.
//
// Threads: everything runs on the benchmark's thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The seconds of one side's timed region, or a negative number when it failed.
using TimedSide = std::function<double()>;

enum class Compare { rate, time };

struct PairedCase {
    std::string name;
    std::string peerName;  // what the subject is measured against, for the summary
    Compare compare = Compare::rate;
    double goal = 0;  // 0: none
    TimedSide subject;
    TimedSide peer;
    // Checked when the case starts: a non-empty text skips the case with that text.
    std::function<std::string()> skipReason;
};

class PairedRuns {
public:
    // Seconds taken by `work`.
    template <class Work>
    static double seconds(Work&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Initialises Google Benchmark (which takes its own --benchmark_* options), then reads the
    // program's own: --pairs=N (pairs per case, `fallback` when absent), --help (both sets of
    // options) and --version. Exits on --help, --version and on anything it does not know.
    static int parseOptions(int* argc, char** argv, int fallback, const char* about);
    // The same reading of the program's own options, for a program that initialised Google
    // Benchmark itself (its --help then lists Google Benchmark's options only).
    static int pairsOption(int argc, char** argv, int fallback, const char* about);

    // Registers the case as a benchmark of `pairs` iterations.
    static void add(PairedCase pairedCase, int pairs);
    // One line per case that ran: medians of both sides, median ratio and the goal.
    static void printSummary();
    // The median seconds of the subject of the named case's last run; negative when it did not run.
    static double subjectSeconds(const std::string& name);

private:
    struct Figures {
        std::string name;
        std::string peerName;
        Compare compare;
        double goal;
        double subjectSeconds;
        double peerSeconds;
        double ratio;
    };
    static std::vector<Figures>& results();
    static void printUsage(std::FILE* out);
    static double median(std::vector<double> values);
};

}  // namespace bench
