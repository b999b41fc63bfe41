// The readable listing of a kernel trace image's events, as KTraceUtil gives it.
//
// render() walks the events in order, times in microseconds from the first event (ticks divided
// by the divisor), and writes one line per printed event under a column heading that repeats
// every 64 lines: its index, time, delta, the elapsed time of a start-end pair, the name of its
// debug id from the codes (or the id in hexadecimal), its arguments (or the text collected from
// string events), thread, CPU and the thread's command name as the trace's own thread events
// name it. Events of class 7 are left out unless verbose or of subclass 2. Single use; one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/KernelTraceControl.h"
#include "stallwatchd/reports/KTraceCodes.h"

namespace stallwatch {

class KTraceListing {
public:
    using Event = orvo::KernelTraceControl::Event;

    KTraceListing(double divisor, bool verbose, std::vector<TraceCode> codes);
    // Names from the capture's own thread map.
    void threadMapInsert(std::uint64_t thread, const char* command);
    std::string render(const Event* events, std::size_t count);

private:
    struct ThreadName {
        std::uint64_t thread = 0;
        bool marked = false;
        std::string name;
    };
    struct Collected {
        std::uint32_t firstWord = 0;
        std::string text;
    };

    std::vector<ThreadName>& bucket(std::uint64_t thread) { return buckets_[thread & 0x3FF]; }
    ThreadName* threadMapFind(std::uint64_t thread);
    void threadMapRemove(std::uint64_t thread);
    std::string nameFor(const Event& event);
    std::string elapsedFor(const Event& event, double now);
    bool collect(const Event& event, Collected& line);
    void appendHeading(std::string& out, double now, bool first);
    void appendLine(std::string& out, std::size_t index, const Event& event, double now,
                    double delta, const std::string& elapsed, const Collected* collected,
                    const std::string& name) const;

    double divisor_;
    bool verbose_;
    std::vector<TraceCode> codes_;
    std::array<std::vector<ThreadName>, 1024> buckets_;  // newest entry last
    std::map<std::uint64_t, std::uint64_t> pending_;     // naming thread → new thread
    std::map<std::pair<std::uint64_t, std::uint32_t>, double> starts_;
    std::map<std::uint64_t, Collected> collected_;
    double pageStart_ = 0;
};

// The 16 characters of four argument words, up to the first NUL.
std::string argumentText(const std::uint32_t (&arguments)[4]);

}  // namespace stallwatch
