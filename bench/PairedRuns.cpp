/*
 * Runs a subject and its peer in alternating order under Google Benchmark and reduces the timings
 * to medians. The options are read first and give the pair count, which the caller passes on with
 * each case it registers. Nothing is measured until Google Benchmark runs the registered
 * functions; each one that completes appends its figures to one list shared by the process. The
 * summary and the look-up by name read that list, so they find nothing before the run.
 */
#include "bench/PairedRuns.h"

#include <benchmark/benchmark.h>
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench {

namespace {

struct Usage {
    const char* program = "";
    const char* about = "";
    int fallback = 0;
};

// Kept at file level because Google Benchmark takes its help printer as a plain function pointer,
// which cannot capture. It stores the pointers only, so the texts must outlive it.
Usage gUsage;

}  // namespace

void PairedRuns::printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: %s [--pairs=N] [--version] [Google Benchmark options]\n%s\n"
                 "  --pairs=N  paired runs per case (default %d); the ratios printed are the "
                 "medians of the pairs\n",
                 gUsage.program, gUsage.about, gUsage.fallback);
}

int PairedRuns::parseOptions(int* argc, char** argv, int fallback, const char* about) {
    gUsage = {argv[0], about, fallback};
    // Has to come first: it removes the options it recognises from argv and lowers argc, and
    // pairsOption would exit on them as unknown.
    benchmark::Initialize(argc, argv, [] {
        printUsage(stdout);
        benchmark::PrintDefaultHelp();
    });
    return pairsOption(*argc, argv, fallback, about);
}

int PairedRuns::pairsOption(int argc, char** argv, int fallback, const char* about) {
    gUsage = {argv[0], about, fallback};
    // The letters are only return codes; the empty short-option string means that "-p" is not
    // accepted.
    static const option options[] = {{"pairs", required_argument, nullptr, 'p'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, 'v'},
                                     {nullptr, 0, nullptr, 0}};
    int pairs = fallback;
    for (int c; (c = ::getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        if (c == 'p') {
            char* end = nullptr;
            const long value = std::strtol(optarg, &end, 10);
            // Refuses empty text, trailing characters ("12x") and counts outside 1 to 1000. An
            // overflowing number comes back from strtol as an extreme long and fails the range
            // test too, so the cast below always fits.
            if (end == optarg || *end != '\0' || value < 1 || value > 1000) {
                std::fprintf(stderr, "%s: --pairs takes a count from 1 to 1000\n", argv[0]);
                std::exit(2);
            }
            pairs = static_cast<int>(value);
        } else if (c == 'v') {
            std::printf("%s 1.0\n", argv[0]);
            std::exit(0);
        } else {
            printUsage(c == 'h' ? stdout : stderr);
            std::exit(c == 'h' ? 0 : 2);
        }
    }
    // getopt_long moves plain arguments to the end, so whatever remains from optind on is not an
    // option.
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument %s\n", argv[0], argv[optind]);
        std::exit(2);
    }
    return pairs;
}

void PairedRuns::add(PairedCase pairedCase, int pairs) {
    // Copied before the lambda takes the case by move, since registration still needs the name.
    const std::string name = pairedCase.name;
    auto run = [pairedCase = std::move(pairedCase)](benchmark::State& state) {
        if (pairedCase.skipReason) {
            if (const std::string reason = pairedCase.skipReason(); !reason.empty()) {
                state.SkipWithError(reason.c_str());
                return;
            }
        }
        std::vector<double> subject;
        std::vector<double> peer;
        std::vector<double> ratios;
        for (auto _ : state) {
            // The number of finished pairs decides the order: pair 0 starts with the subject, pair
            // 1 with the peer.
            const bool subjectFirst = subject.size() % 2 == 0;
            const double first = subjectFirst ? pairedCase.subject() : pairedCase.peer();
            // After a failed first side the second is not run, and -1 carries the failure to the
            // check below.
            const double second = first < 0      ? -1
                                  : subjectFirst ? pairedCase.peer()
                                                 : pairedCase.subject();
            if (first < 0 || second < 0) {
                state.SkipWithError((pairedCase.name + ": a side failed").c_str());
                // Leaves before any figures are stored, so a failed case is absent from the
                // summary.
                return;
            }
            subject.push_back(subjectFirst ? first : second);
            peer.push_back(subjectFirst ? second : first);
            // With a subject of 1 s and a peer of 2 s, rate gives 2.0 and time gives 0.5.
            ratios.push_back(pairedCase.compare == Compare::rate ? peer.back() / subject.back()
                                                                 : subject.back() / peer.back());
            state.SetIterationTime(subject.back());
        }
        // The ratio is the median of the pairs' ratios: subjects 1, 2, 4 against peers 4, 2, 6 as
        // times give 0.67, not the 0.5 of dividing the medians.
        const Figures figures{pairedCase.name, pairedCase.peerName, pairedCase.compare,
                              pairedCase.goal, median(subject),     median(peer),
                              median(ratios)};
        state.counters["subject_ms"] = figures.subjectSeconds * 1000;
        state.counters["peer_ms"] = figures.peerSeconds * 1000;
        state.counters["ratio"] = figures.ratio;
        results().push_back(figures);
    };
    benchmark::RegisterBenchmark(name.c_str(), std::move(run))
        ->Iterations(pairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void PairedRuns::printSummary() {
    if (results().empty()) {
        return;
    }
    std::printf("\nMedians of paired runs (subject | peer | ratio, goal):\n");
    for (const Figures& f : results()) {
        const bool rate = f.compare == Compare::rate;
        std::printf("  %-34s %10.1f ms | %10.1f ms %-32s | %s %.3f", f.name.c_str(),
                    f.subjectSeconds * 1000, f.peerSeconds * 1000, f.peerName.c_str(),
                    rate ? "rate" : "time", f.ratio);
        if (f.goal > 0) {
            // A rate must reach its goal, a time must stay at or under it: 0.35 misses a time goal
            // of 0.30.
            const bool met = rate ? f.ratio >= f.goal : f.ratio <= f.goal;
            std::printf(" (goal %s %.2f: %s)", rate ? ">=" : "<=", f.goal, met ? "met" : "NOT met");
        }
        std::printf("\n");
    }
}

double PairedRuns::subjectSeconds(const std::string& name) {
    // Searches from the end, because a repeated case adds an entry per run and the latest one
    // counts.
    for (auto it = results().rbegin(); it != results().rend(); ++it) {
        if (it->name == name) {
            return it->subjectSeconds;
        }
    }
    return -1;
}

std::vector<PairedRuns::Figures>& PairedRuns::results() {
    static std::vector<Figures> figures;
    return figures;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count averages the middle
// two: 1, 2, 4, 10 gives 3.
double PairedRuns::median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
