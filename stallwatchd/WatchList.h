// The watch list of the daemon (newest first, at most one entry per slot) and the slot look-ups.
//
// stopWatchingPid() and removeAllWatchedProcesses() take watchListLock themselves;
// removeWatchedProcess() expects it held. Stopping a slot frees it (pid -1, state 0) and releases
// its heartbeat mapping. Main thread.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>

#include "stallwatchd/StallWatch.h"

namespace stallwatch {

void stopWatchingPid(pid_t pid);
void removeWatchedProcess(StallWatch& sw, watch_entry* entry) ORVO_REQUIRES(sw.watchListLock);
void removeAllWatchedProcesses();

// The index of the slot in use holding the pid, or the name compared over all 32 bytes.
std::optional<std::uint32_t> slotWithPid(pid_t pid);
std::optional<std::uint32_t> slotWithName(const char (&name)[32]);
// The kernel's name of a process as a slot holds it: NUL-padded, cut to 31 bytes.
bool processSlotName(pid_t pid, char (&name)[32]);
// The slot's heartbeat words, or null when it has no mapping.
const volatile std::uint64_t* heartbeatWords(const watch_slot& slot);

}  // namespace stallwatch
