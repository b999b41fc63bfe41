/*
 * Looks up a process's name, first among the answers set by tests and then in /proc. The mutex
 * guards only the map of answers and is released before the file is read.
 */
#include "platform/kernel/ProcessNames.h"

#include <fstream>
#include <map>

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

namespace orvo {

namespace {

Mutex overridesMutex;
std::map<pid_t, std::optional<std::string>> overrides ORVO_GUARDED_BY(overridesMutex);

}  // namespace

std::optional<std::string> ProcessNames::name(pid_t pid) {
    {
        MutexLock guard(overridesMutex);
        if (auto answer = overrides.find(pid); answer != overrides.end()) {
            return answer->second;
        }
    }
    // Comes after the test answers, so a test may name even pid 0 or a negative one.
    if (pid <= 0) {
        return std::nullopt;
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // An empty file counts as no name, just like one that cannot be opened.
    if (!comm || !std::getline(comm, name)) {
        return std::nullopt;
    }
    return name;
}

void ProcessNames::setNameForTesting(pid_t pid, std::optional<std::string> name) {
    MutexLock guard(overridesMutex);
    overrides[pid] = std::move(name);
}

void ProcessNames::clearForTesting() {
    MutexLock guard(overridesMutex);
    overrides.clear();
}

}  // namespace orvo
