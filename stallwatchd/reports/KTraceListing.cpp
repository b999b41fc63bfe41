/*
 * Turns a run of kernel trace events into a paged text listing. Events are taken in order, and
 * each one first updates per-thread state: the command names, the start times of open intervals
 * and the string pieces still being gathered. Only then is it decided whether the event gets a
 * line. Hidden events thus still shape later lines, and the order of the events matters.
 */
#include "stallwatchd/reports/KTraceListing.h"
#include "stallwatchd/reports/ReportFormat.h"

#include <cstdio>
#include <cstring>

namespace stallwatch {

namespace {

constexpr std::uint32_t kStringEvent = 0x3010090;
constexpr std::uint32_t kNewThread = 0x7000004;
constexpr std::uint32_t kNewThreadName = 0x7010004;
constexpr std::uint32_t kExecName = 0x7010008;
constexpr std::uint32_t kExitMark = 0x40C05A4;
constexpr std::uint32_t kExit = 0x40C0004;
constexpr std::uint32_t kContextSwitch = 0x1400008;
constexpr std::uint32_t kMakeRunnable = 0x1400018;
constexpr std::uint32_t kSwitchStart = 0x1400000;
constexpr std::size_t kLinesPerPage = 64;

const char kHeading[] =
    "   AbsTime(Us)      Delta            debugid                       arg1             arg2    "
    "         arg3             arg4              thread         cpu#  command\n\n";

}  // namespace

// The 17th byte stays zero and ends the text when all 16 argument bytes are used; an earlier zero
// byte ends it sooner.
std::string argumentText(const std::uint32_t (&arguments)[4]) {
    char bytes[17] = {};
    std::memcpy(bytes, arguments, 16);
    return bytes;
}

// `codes` has to be sorted by code, since appendLine() searches it by halving. `divisor` is the
// number of timestamp units in a microsecond and must not be zero.
KTraceListing::KTraceListing(double divisor, bool verbose, std::vector<TraceCode> codes)
    : divisor_(divisor), verbose_(verbose), codes_(std::move(codes)) {}

// Adds without replacing an older entry for the same thread. Names are cut to 16 characters.
void KTraceListing::threadMapInsert(std::uint64_t thread, const char* command) {
    char name[17] = {};
    std::strncpy(name, command, 16);
    bucket(thread).push_back({thread, false, name});
}

// Searches from the back so that the newest entry wins. The pointer goes stale once the bucket
// gains or loses an entry.
KTraceListing::ThreadName* KTraceListing::threadMapFind(std::uint64_t thread) {
    auto& entries = bucket(thread);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->thread == thread) {
            return &*it;
        }
    }
    return nullptr;
}

void KTraceListing::threadMapRemove(std::uint64_t thread) {
    auto& entries = bucket(thread);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->thread == thread) {
            // A reverse iterator's base() is one element further on, so stepping once first gives
            // the forward position of the match itself. Only the newest entry goes.
            entries.erase(std::next(it).base());
            return;
        }
    }
}

std::string KTraceListing::nameFor(const Event& event) {
    std::uint32_t id = event.debugID & ~3u;
    std::uint64_t thread = event.thread;
    if (id == kNewThread) {
        // The new thread's id and its name come in two events, both logged by the creating thread,
        // so the id waits under the creator's key until the name arrives.
        pending_[thread] = event.arguments[0];
    } else if (id == kNewThreadName) {
        if (auto found = pending_.find(thread); found != pending_.end()) {
            threadMapInsert(found->second, argumentText(event.arguments).c_str());
            pending_.erase(found);
        }
    } else if (id == kExecName) {
        threadMapRemove(thread);
        threadMapInsert(thread, argumentText(event.arguments).c_str());
    }
    ThreadName* entry = threadMapFind(thread);
    // Copied before any removal below, which would leave `entry` dangling; the exit event itself
    // can then still show its command.
    std::string name = entry ? entry->name : "";
    if (id == kExitMark && entry) {
        // A marked thread keeps its name until its next context switch, so events in between are
        // still labelled.
        entry->marked = true;
    } else if (id == kExit && entry) {
        threadMapRemove(thread);
    } else if (id == kContextSwitch && entry && entry->marked) {
        threadMapRemove(thread);
    }
    return name;
}

std::string KTraceListing::elapsedFor(const Event& event, double now) {
    std::uint32_t id = event.debugID & ~3u;
    if (event.debugID & 1) {
        // Being made runnable is logged by the waking thread, so the start is filed under the
        // woken one, held in arguments[0].
        std::uint64_t thread = id == kMakeRunnable ? event.arguments[0] : event.thread;
        starts_[{thread, id}] = now;
        return "";
    }
    if (!(event.debugID & 2)) {
        return "";
    }
    bool switched = id == kSwitchStart || id == kContextSwitch;
    // A switch closes the interval opened when the incoming thread, arguments[1], was made
    // runnable. If 0x1400019 names thread 7 at 100.0 and 0x140000A switches to 7 at 112.5, the
    // result is 12.5, the wait to run.
    std::uint64_t thread = switched ? event.arguments[1] : event.thread;
    auto found = starts_.find({thread, switched ? kMakeRunnable : id});
    if (found == starts_.end()) {
        return "";
    }
    std::string elapsed = formatText("(%10.1f)", now - found->second);
    // Erased so that one start can't serve two ends.
    starts_.erase(found);
    return elapsed;
}

// Joins the 16-byte pieces of a string, kept apart by thread so that interleaved strings don't
// mix. It yields a line only on the event with the end bit.
bool KTraceListing::collect(const Event& event, Collected& line) {
    Collected& text = collected_[event.thread];
    if (text.text.empty()) {
        text.firstWord = event.arguments[0];
    }
    text.text += argumentText(event.arguments);
    if (!(event.debugID & 2)) {
        return false;
    }
    // `text` refers into the map, so it has to be moved out before the erase.
    line = std::move(text);
    collected_.erase(event.thread);
    return true;
}

void KTraceListing::appendHeading(std::string& out, double now, bool first) {
    if (!first) {
        out += formatText("\n\nNumber of microsecs since in last page %8.1f\n", now - pageStart_);
    }
    // Set after the page time is printed, which needs the old value.
    pageStart_ = now;
    out += kHeading;
}

void KTraceListing::appendLine(std::string& out, std::size_t index, const Event& event, double now,
                               double delta, const std::string& elapsed, const Collected* collected,
                               const std::string& name) const {
    out += formatText("%d ", static_cast<int>(index));
    const TraceCode* code = match_debugid(codes_, event.debugID);
    if (code) {
        // The 13 blanks match the 12 characters of a usual elapsed text plus one space, keeping
        // the columns aligned.
        out += elapsed.empty() ? formatText("%13.1f %10.1f             %-28.28s  ", now, delta,
                                            code->name.c_str())
                               : formatText("%13.1f %10.1f%s %-28.28s  ", now, delta,
                                            elapsed.c_str(), code->name.c_str());
    } else {
        out +=
            elapsed.empty()
                ? formatText("%13.1f %10.1f             %-28x  ", now, delta, event.debugID)
                : formatText("%13.1f %10.1f%s %-28x  ", now, delta, elapsed.c_str(), event.debugID);
    }
    int cpu = static_cast<int>(event.timestamp >> 56);
    if (collected) {
        const std::string& text = collected->text;
        // Keeps the end of a long string, usually the telling part of a path: of 60 characters the
        // first 9 are dropped. The width of 51 lines the thread column up with the four-argument
        // form.
        std::string tail = text.size() > 51 ? text.substr(text.size() - 51) : text;
        out += formatText("%-8x   %-51s   %-8x   %-2d  %s\n", collected->firstWord, tail.c_str(),
                          event.thread, cpu, name.c_str());
    } else {
        out += formatText("%-8lx       %-8lx       %-8lx       %-8lx            %-8x   %-2d  %s\n",
                          static_cast<unsigned long>(event.arguments[0]),
                          static_cast<unsigned long>(event.arguments[1]),
                          static_cast<unsigned long>(event.arguments[2]),
                          static_cast<unsigned long>(event.arguments[3]), event.thread, cpu,
                          name.c_str());
    }
}

std::string KTraceListing::render(const Event* events, std::size_t count) {
    std::string out;
    // The top 8 bits of a timestamp hold the processor and the rest the time: 0x02000000000003E8
    // is processor 2 at 1000.
    constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << 56) - 1;
    std::uint64_t first = count > 0 ? events[0].timestamp & kTimeMask : 0;
    double previous = 0;
    std::size_t printed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Event& event = events[i];
        double now = static_cast<double>((event.timestamp & kTimeMask) - first) / divisor_;
        // Measured from the preceding event even if that one got no line.
        double delta = now - previous;
        previous = now;
        Collected line;
        bool isString = (event.debugID & ~3u) == kStringEvent;
        bool lineReady = isString && collect(event, line);
        // Has to run before the filter: the thread-name events are class 7 with subclass 0 or 1,
        // so without verbose output they are hidden, yet later lines need their names.
        std::string name = nameFor(event);
        std::string elapsed = elapsedFor(event, now);
        std::uint32_t eventClass = event.debugID >> 24;
        std::uint32_t subclass = (event.debugID >> 16) & 0xFF;
        bool shown = verbose_ || eventClass != 7 || subclass == 2;
        if ((isString && !lineReady) || !shown) {
            continue;
        }
        if (printed % kLinesPerPage == 0) {
            appendHeading(out, now, printed == 0);
        }
        appendLine(out, i, event, now, delta, elapsed, isString ? &line : nullptr, name);
        ++printed;
    }
    return out;
}

}  // namespace stallwatch
