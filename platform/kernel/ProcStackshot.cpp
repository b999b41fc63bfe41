/*
 * Turns /proc into a stackshot: a memory record, then for each process a task record followed by
 * its thread records. take() sets the order of the processes, has processFacts() read each one,
 * adds user frames for the requested pids and writes what fits. Processes and threads may vanish
 * at any moment, so a failed read skips the entry instead of ending the snapshot. What could not
 * be unwound or did not fit is told in the note.
 */
#include "platform/kernel/ProcStackshot.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/kernel/AbsoluteTime.h"
#include "platform/kernel/StackUnwinder.h"

namespace orvo::detail {

namespace {

using namespace stackshot;

struct StatFields {
    char state = '?';
    std::string name;
    std::vector<long long> fields;  // field 3 of stat(5) is fields[0]
    // Takes the field number of stat(5), so at(14) reads fields[11]; a field that was not read
    // answers 0.
    long long at(std::size_t field) const {
        return field >= 3 && field - 3 < fields.size() ? fields[field - 3] : 0;
    }
};

bool readStat(const std::string& path, StatFields& out) {
    std::ifstream in(path);
    std::string text;
    if (!std::getline(in, text)) {
        return false;
    }
    // The name stands in parentheses and may itself hold spaces and parentheses, so it runs from
    // the first '(' to the last ')': "42 (a) b) S" gives "a) b". Splitting the whole line at
    // spaces would shift every later field.
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    out.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    rest >> state;
    out.state = state.empty() ? '?' : state[0];
    // The 0 holds the place of the state letter, field 3, so that field 4 lands at index 1 as at()
    // expects.
    out.fields = {0};
    for (long long value; rest >> value;) {
        out.fields.push_back(value);
    }
    return true;
}

std::uint64_t clockTicksToAbsolute(long long ticks) {
    static const long perSecond = sysconf(_SC_CLK_TCK);
    // Zero and negative counts give 0; processFacts() relies on this for differences that fall
    // below zero. Multiplying before dividing keeps fractions of a second.
    return ticks <= 0 ? 0
                      : static_cast<std::uint64_t>(ticks) * AbsoluteTime::kTicksPerSecond /
                            static_cast<std::uint64_t>(perSecond);
}

std::int32_t stateBits(char state) {
    switch (state) {
        case 'R':
            return TH_RUN;
        case 'S':
            return TH_WAIT;
        case 'D':
            return TH_WAIT | TH_UNINT;
        case 'T':
        case 't':
            return TH_SUSP;
        case 'Z':
        case 'X':
        case 'x':
            return TH_TERMINATE;
        case 'I':
            return TH_WAIT | TH_IDLE;
        // A letter without a case, or the '?' of a missing state, sets no bits.
        default:
            return 0;
    }
}

// Priorities on a 0-127 scale: 31 for an ordinary thread at nice 0, real-time ones above 63.
std::int32_t priorityOf(const StatFields& stat) {
    long long rt = stat.at(40);
    if (rt > 0) {
        return static_cast<std::int32_t>(std::min(127LL, 63 + rt));
    }
    // A higher nice value means a lower priority: nice 19 gives 12, nice -20 gives 51.
    return static_cast<std::int32_t>(std::clamp(31 - stat.at(19), 0LL, 63LL));
}

// Lists the pids of /proc or the thread ids of a task folder, in ascending order. Names that are
// not wholly a positive number are passed over, and a folder that cannot be opened gives an empty
// list.
std::vector<pid_t> numericEntries(const std::string& folder) {
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            long id = std::strtol(entry->d_name, &end, 10);
            if (end && *end == '\0' && id > 0) {
                ids.push_back(static_cast<pid_t>(id));
            }
        }
        ::closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::map<std::string, std::uint64_t> meminfo() {
    std::map<std::string, std::uint64_t> values;
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        // Takes the rest of the line, usually " kB", so that the next key starts cleanly even
        // after a line without a unit.
        std::getline(in, unit);
        if (!key.empty() && key.back() == ':') {
            key.pop_back();
        }
        values[key] = kib;
    }
    return values;
}

}  // namespace

MemoryFacts ProcStackshot::memoryFacts() {
    auto values = meminfo();
    const std::uint64_t pageKib = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
    auto pages = [&](const char* key) {
        // The file counts in KiB: with 4096-byte pages, 812 KiB are 203 pages. A key that is
        // missing reads as 0, and the lower bound of 1 keeps the divisor from being zero.
        return static_cast<std::uint32_t>(values[key] / std::max<std::uint64_t>(pageKib, 1));
    };
    MemoryFacts facts;
    facts.freePages = pages("MemFree");
    facts.activePages = pages("Active");
    facts.inactivePages = pages("Inactive");
    facts.wiredPages = pages("Unevictable");
    facts.fileBackedPages = pages("Cached");
    return facts;
}

bool ProcStackshot::processFacts(pid_t pid, TaskFacts& task, std::vector<ThreadFacts>& threads) {
    auto base = "/proc/" + std::to_string(pid);
    StatFields stat;
    if (!readStat(base + "/stat", stat)) {
        return false;
    }
    task.pid = pid;
    task.name = stat.name;
    // Field 10 counts faults served without disk access and field 12 those that needed it; the
    // total takes both, the page-ins only the latter.
    task.pageFaults = static_cast<std::int32_t>(stat.at(10) + stat.at(12));
    task.pageIns = static_cast<std::int32_t>(stat.at(12));
    task.suspendCount = stat.state == 'T' ? 1 : 0;
    std::ifstream statm(base + "/statm");
    long long size = 0;
    long long resident = 0;
    // The second number of statm is the resident size, already in pages; it stays 0 if the file
    // cannot be read.
    statm >> size >> resident;
    task.residentPages = static_cast<std::int32_t>(resident);
    long long liveUser = 0;
    long long liveSystem = 0;
    for (pid_t tid : numericEntries(base + "/task")) {
        StatFields thread;
        // A thread that ended since the listing is left out, and its time then counts among the
        // terminated threads below.
        if (!readStat(base + "/task/" + std::to_string(tid) + "/stat", thread)) {
            continue;
        }
        ThreadFacts facts;
        facts.threadId = static_cast<std::uint64_t>(tid);
        facts.state = stateBits(thread.state);
        facts.basePriority = priorityOf(thread);
        facts.scheduledPriority = facts.basePriority;
        facts.userTime = clockTicksToAbsolute(thread.at(14));
        facts.systemTime = clockTicksToAbsolute(thread.at(15));
        liveUser += thread.at(14);
        liveSystem += thread.at(15);
        threads.push_back(std::move(facts));
    }
    // The process's own stat covers ended threads too, so what the live ones do not explain
    // belongs to those: 500 ticks less 180 and 220 leaves 100. The process was read before its
    // threads, so the difference can come out slightly negative and is then taken as 0.
    task.terminatedUserTime = clockTicksToAbsolute(stat.at(14) - liveUser);
    task.terminatedSystemTime = clockTicksToAbsolute(stat.at(15) - liveSystem);
    return true;
}

std::string ProcStackshot::take(std::size_t size, const std::vector<pid_t>& unwind,
                                std::string& note) {
    Builder builder;
    builder.memory(memoryFacts());
    // The pids to unwind go first, so that they get room before the buffer fills; the others
    // follow in pid order.
    std::vector<pid_t> order(unwind.begin(), unwind.end());
    std::set<pid_t> first(unwind.begin(), unwind.end());
    for (pid_t pid : numericEntries("/proc")) {
        if (!first.contains(pid)) {
            order.push_back(pid);
        }
    }
    std::size_t left = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        TaskFacts task;
        std::vector<ThreadFacts> threads;
        if (!processFacts(order[i], task, threads)) {
            continue;
        }
        if (first.contains(order[i])) {
            auto stacks = StackUnwinder::unwind(order[i]);
            if (stacks) {
                task.loadInfos = stacks->images;
                for (auto& thread : threads) {
                    thread.userFrames = stacks->framesByThread[static_cast<pid_t>(thread.threadId)];
                }
            } else {
                // A failed unwind costs only the frames: the task and its threads are still
                // recorded, and the reason goes into the note.
                auto why = stacks.error().userInfo.find(kLocalizedDescriptionKey);
                note += "no frames for pid " + std::to_string(order[i]) + ": " +
                        (why == stacks.error().userInfo.end() ? "" : why->second.description()) +
                        "; ";
            }
        }
        // Measured after images and frames are filled in, and for the task with all its threads,
        // so a process is written whole or not at all.
        std::size_t need = taskRecordSize(task);
        for (const auto& thread : threads) {
            need += threadRecordSize(thread);
        }
        if (builder.size() + need > size) {
            // The first process that does not fit ends the snapshot, even if a smaller one would
            // follow. With 300 pids and a stop at index 250, the note says 50, without checking
            // whether those still exist.
            left = order.size() - i;
            break;
        }
        builder.task(task);
        for (const auto& thread : threads) {
            builder.thread(thread);
        }
    }
    if (left > 0) {
        note += std::to_string(left) + " processes left out to fit the buffer; ";
    }
    return builder.bytes();
}

}  // namespace orvo::detail
