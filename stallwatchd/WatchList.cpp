/*
 * Keeps the linked watch list, the slots of the state file and the heartbeat mappings in step when
 * a watch ends, and finds slots by pid or name. The two public ways to stop watching take
 * watchListLock and leave the work to removeWatchedProcess().
 */
#include "stallwatchd/WatchList.h"

#include <cstring>

#include "platform/dispatch/MutexLock.h"
#include "platform/kernel/ProcessNames.h"
#include "stallwatchd/DaemonLog.h"

namespace stallwatch {

// The caller must hold watchListLock and must not use entry afterwards, as it is deleted here.
void removeWatchedProcess(StallWatch& sw, watch_entry* entry) {
    auto& slot = sw.stateFile->slot(entry->slotIndex);
    DaemonLog::log(1, "No longer watching process %s(%d)", slot.name, slot.pid);
    slot.pid = INVALID_PID;
    slot.state = kSlotIdle;
    slot.heartbeat = 0;
    sw.heartbeats[entry->slotIndex].reset();
    // Walks the links rather than the entries, so removing the head needs no special case.
    for (watch_entry** link = &sw.watchList; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    delete entry;
}

void stopWatchingPid(pid_t pid) {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.watchListLock);
    for (auto* entry = sw.watchList; entry; entry = entry->next) {
        if (sw.stateFile->slot(entry->slotIndex).pid == pid) {
            removeWatchedProcess(sw, entry);
            return;
        }
    }
}

void removeAllWatchedProcesses() {
    auto& sw = StallWatch::shared();
    orvo::MutexLock guard(sw.watchListLock);
    for (auto* entry = sw.watchList; entry;) {
        // Read before the removal frees the entry.
        auto* next = entry->next;
        removeWatchedProcess(sw, entry);
        entry = next;
    }
}

std::optional<std::uint32_t> slotWithPid(pid_t pid) {
    auto& sw = StallWatch::shared();
    for (std::uint32_t i = 0; i < sw.stateFile->header().count; ++i) {
        if (sw.stateFile->slot(i).pid == pid) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> slotWithName(const char (&name)[32]) {
    auto& sw = StallWatch::shared();
    for (std::uint32_t i = 0; i < sw.stateFile->header().count; ++i) {
        // Compares all 32 bytes, so the name must be zero-padded as processSlotName() leaves it.
        if (std::memcmp(sw.stateFile->slot(i).name, name, sizeof name) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

bool processSlotName(pid_t pid, char (&name)[32]) {
    auto text = orvo::ProcessNames::name(pid);
    if (!text) {
        return false;
    }
    std::memset(name, 0, sizeof name);
    // Copies at most 31 bytes, so the last byte stays NUL.
    std::memcpy(name, text->data(), std::min(text->size(), sizeof name - 1));
    return true;
}

const volatile std::uint64_t* heartbeatWords(const watch_slot& slot) {
    return reinterpret_cast<const volatile std::uint64_t*>(slot.heartbeat);
}

}  // namespace stallwatch
