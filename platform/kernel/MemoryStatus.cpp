/*
 * Builds the process list by walking /proc and derives the pressure level from the kernel's stall
 * figures. Both questions first ask for a copy of the fixture, taken under its mutex, and touch
 * the real files only when there is none. The file reading itself holds no lock.
 */
#include "platform/kernel/MemoryStatus.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

struct Fixture {
    std::vector<MemoryStatus::Entry> entries;
    int level = 100;
};

Mutex fixtureMutex;
std::optional<Fixture> fixture ORVO_GUARDED_BY(fixtureMutex);

std::optional<Fixture> currentFixture() {
    MutexLock guard(fixtureMutex);
    return fixture;
}

}  // namespace

std::vector<MemoryStatus::Entry> MemoryStatus::priorityList() {
    if (auto f = currentFixture()) {
        return f->entries;
    }
    std::vector<Entry> entries;
    if (DIR* dir = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            long pid = std::strtol(entry->d_name, &end, 10);
            // Rejects names that are not wholly a positive number, such as "self" or "12a".
            if (!end || *end != '\0' || pid <= 0) {
                continue;
            }
            std::ifstream in(std::string("/proc/") + entry->d_name + "/oom_score_adj");
            int adjustment = 0;
            // A process may exit between the listing and this read; it is then left out.
            if (!(in >> adjustment)) {
                continue;
            }
            adjustment = std::clamp(adjustment, -1000, 1000);
            // Integer division drops the remainder: an adjustment of -250 gives 1250 / 100 = 12.
            entries.push_back(
                {static_cast<std::int32_t>(pid), (1000 - adjustment) / 100, 0, -1, 0});
        }
        ::closedir(dir);
    }
    // readdir() promises no order, so the pid order is made here.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    return entries;
}

int MemoryStatus::level() {
    if (auto f = currentFixture()) {
        return f->level;
    }
    std::ifstream in("/proc/pressure/memory");
    std::string kind;
    std::string average;
    if (!(in >> kind >> average) || kind != "some" || !average.starts_with("avg10=")) {
        return 100;
    }
    // Skips the 6 characters of "avg10=". A share of 12.70 is cut to 12 and gives level 88.
    double share = std::strtod(average.c_str() + 6, nullptr);
    return 100 - static_cast<int>(std::clamp(share, 0.0, 100.0));
}

void MemoryStatus::useFixtureForTesting(std::vector<Entry> entries, int level) {
    MutexLock guard(fixtureMutex);
    fixture = Fixture{std::move(entries), level};
}

void MemoryStatus::useRealForTesting() {
    MutexLock guard(fixtureMutex);
    fixture.reset();
}

}  // namespace orvo
