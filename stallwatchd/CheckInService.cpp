/*
 * Keeps the table of watched processes in step with app launches and with what the apps report. An
 * app state change puts a launching process into a slot and on the watch list. The process then
 * connects and offers its heartbeat memory, which moves the slot to checked in. A stop command, a
 * lost connection or a later state change ends the watch. The launch must be seen before the
 * check-in, because a check-in is matched to its slot by pid. Connections arrive on a serial
 * queue, but their events run on the main queue.
 */
#include "stallwatchd/CheckInService.h"

#include <cstring>

#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/kernel/AbsoluteTime.h"
#include "platform/notify/AppStateService.h"
#include "stallwatchd/DaemonLog.h"
#include "stallwatchd/StallWatch.h"
#include "stallwatchd/WatchList.h"

namespace stallwatch {

namespace {

// Takes over the heartbeat memory of a process that already has a slot. If the memory is missing
// or cannot be mapped, the process is dropped from the watch, as there would be no heartbeat to
// read.
void keepAlive(pid_t pid, orvo::Connection::Event& event) {
    auto& sw = StallWatch::shared();
    auto& message = event.message;
    auto index = slotWithPid(pid);
    if (!index) {
        // Only a launched process has a slot to check in to: anything else would take slots it
        // has no right to, or another app's slot by its name.
        DaemonLog::log(1, "Keep-alive from pid %d, which no slot of %u holds: ignored", pid,
                       sw.stateFile->header().count);
        return;
    }
    auto& slot = sw.stateFile->slot(*index);
    // The name is used for the log only; the slot was chosen by the connection's pid, so a process
    // cannot claim another slot by name.
    const auto* name = message.values.contains("name") ? message.values["name"].text() : nullptr;
    DaemonLog::log(1, "Launch complete now watching runloop in slot %lu | %d / %s, interval=%f",
                   static_cast<unsigned long>(*index), pid, name ? name->c_str() : "(null)",
                   slot.launchTimeout);
    auto region = message.regions.find("shmem");
    if (region == message.regions.end()) {
        DaemonLog::log(0, "Didn't get shmem from no longer watching %d", pid);
        stopWatchingPid(pid);
        return;
    }
    if (const auto* absTime =
            message.values.contains("absTime") ? &message.values["absTime"] : nullptr) {
        // Used for the log only; a value that is not an unsigned number is shown as 0. Ticks
        // become milliseconds by msPerTick.
        auto theirs = absTime->unsignedValue().value_or(0);
        DaemonLog::log(2, "absTime %f ms, slot start %f ms, now %f ms",
                       static_cast<double>(theirs) * sw.msPerTick,
                       static_cast<double>(slot.start) * sw.msPerTick,
                       static_cast<double>(orvo::AbsoluteTime::now()) * sw.msPerTick);
    }
    // The region is moved out of the message, so the message no longer holds it afterwards. The
    // mapping is read-only: the app writes the words and the daemon just reads them.
    auto mapped = orvo::SharedRegion::mapReadOnly(std::move(region->second), kHeartbeatRegionSize);
    if (!mapped) {
        auto reason = mapped.error().userInfo.find(orvo::kLocalizedDescriptionKey);
        DaemonLog::log(
            0, "Something wrong w/ shmem: %s",
            reason == mapped.error().userInfo.end() ? "" : reason->second.description().c_str());
        stopWatchingPid(pid);
        return;
    }
    // The slot holds a bare address, and the mapping behind it is owned by sw.heartbeats. The new
    // address is stored before the older mapping is released below, so the slot is not left
    // pointing at unmapped memory.
    slot.heartbeat = reinterpret_cast<std::uint64_t>(mapped.value()->address());
    {
        orvo::MutexLock guard(sw.watchListLock);
        sw.heartbeats[*index] = std::move(mapped.value());  // the older mapping, if any, goes
    }
    const auto* words = heartbeatWords(slot);
    // Only the first check-in changes the state and replaces the launch time with the app's first
    // word. A later offer just swaps the mapping and keeps the state.
    if (slot.state == kSlotIdle || slot.state == kSlotLaunching) {
        slot.state = kSlotCheckedIn;
        slot.start = words[0];
        DaemonLog::log(
            2, "Heartbeat words %llx %llx %llx", static_cast<unsigned long long>(words[0]),
            static_cast<unsigned long long>(words[1]), static_cast<unsigned long long>(words[2]));
    } else {
        DaemonLog::log(1, "Resume/unlock shared memory offer from pid %d", pid);
    }
}

// A slot for a launch: the one with the name, else a new one, else (a full table) the first
// free one. None when the table is full of live slots.
std::optional<std::uint32_t> launchSlot(const char (&name)[32], pid_t pid) {
    auto& sw = StallWatch::shared();
    auto& header = sw.stateFile->header();
    // A slot found by name comes back with its old contents, including the pid of an earlier run;
    // armLaunchWatch refreshes them.
    if (auto index = slotWithName(name)) {
        DaemonLog::log(1, "Found %s at %d in info file.", name, static_cast<int>(*index));
        return index;
    }
    // Warns one entry early: with a max of 64 and a count of 63 it logs, and the last slot is
    // still handed out below.
    if (header.count + 1 >= header.max) {
        DaemonLog::log(0, "WARNING: state file is out of entries: count %u, max %u", header.count,
                       header.max);
    }
    if (header.count < header.max) {
        // The old count is the new index, so a count of 5 gives slot 5 and leaves 6.
        auto index = header.count++;
        auto& slot = sw.stateFile->slot(index);
        slot = {};
        slot.pid = pid;
        std::memcpy(slot.name, name, sizeof slot.name);
        return index;
    }
    // Freed slots stay within the count and are marked by INVALID_PID, so a full table can still
    // serve a launch once some process has gone.
    for (std::uint32_t i = 0; i < header.count; ++i) {
        auto& slot = sw.stateFile->slot(i);
        if (slot.pid == INVALID_PID) {
            slot = {};
            slot.pid = pid;
            std::memcpy(slot.name, name, sizeof slot.name);
            return i;
        }
    }
    return std::nullopt;
}

// Prepares a slot for a launching process and makes sure that one watch list entry refers to it.
// Without a process name or a free slot it logs and watches nothing.
void armLaunchWatch(pid_t pid, const std::string& displayIdentifier) {
    auto& sw = StallWatch::shared();
    char name[32];
    if (!processSlotName(pid, name)) {
        DaemonLog::log(0, "Unable to identify process name of pid %d displayName: %s", pid,
                       displayIdentifier.c_str());
        return;
    }
    auto index = launchSlot(name, pid);
    if (!index) {
        DaemonLog::log(0, "No free slot to watch %s(%d)", name, pid);
        return;
    }
    auto& slot = sw.stateFile->slot(*index);
    // Start and timeout are set before the entry goes on the list, so a reader of the list does
    // not measure from an earlier launch.
    slot.start = orvo::AbsoluteTime::now();
    // The fraction is cut off: 19999.7 becomes 19999.0.
    slot.launchTimeout = static_cast<double>(static_cast<long long>(sw.launchDuration.load()));
    bool alreadyWatched = false;
    {
        orvo::MutexLock guard(sw.watchListLock);
        for (auto* entry = sw.watchList; entry; entry = entry->next) {
            // Entries are matched by name and not by pid, so a relaunched app keeps its entry. All
            // 32 bytes are compared, so the bytes after the name must be filled alike on both
            // sides.
            if (std::memcmp(sw.stateFile->slot(entry->slotIndex).name, name, 32) == 0) {
                alreadyWatched = true;
                break;
            }
        }
        if (!alreadyWatched) {
            // The new entry goes in at the head and is owned by the list through a raw pointer. It
            // stores an index, so it stays right when the slot's contents change.
            sw.watchList = new watch_entry{sw.watchList, static_cast<std::int32_t>(*index)};
        }
    }
    // This is a warning only; the slot is armed again below all the same.
    if (alreadyWatched) {
        DaemonLog::log(0, "WARNING: %s(%d) was already being watched.", name, pid);
    }
    DaemonLog::log(1, "Added process %s(%d) at index %d to watched process list", name, pid,
                   static_cast<int>(*index));
    // launchSlot sets the pid for new and reused free slots, but not for one found by name, so it
    // is set here for each case.
    slot.pid = pid;
    slot.state = kSlotLaunching;
    slot.start = orvo::AbsoluteTime::now();
    DaemonLog::log(1, "Watching process %s(%d) idx %d being launched for %fms appState %d", name,
                   pid, static_cast<int>(*index), sw.launchDuration.load(), 1);
}

// A missing key and a value that is not an integer both give nullopt, so callers have one check
// for both.
std::optional<std::int64_t> number(const orvo::Dictionary& change, const char* key) {
    auto found = change.find(key);
    return found == change.end() ? std::nullopt : found->second.asInteger();
}

}  // namespace

orvo::Result<std::unique_ptr<orvo::Listener>> openCheckInListener() {
    // Static, so the queue is made once and outlives this call; the listener's blocks keep using
    // it.
    static auto listenerQueue = orvo::Queue::makeSerial("listener");
    return orvo::Listener::open(
        kCheckInServiceName, [](std::function<void()> block) { listenerQueue->async(block); },
        listenerEventHandler);
}

void listenerEventHandler(std::shared_ptr<orvo::Connection> connection) {
    DaemonLog::log(1, "New connection from pid %d", connection->peerPid());
    std::weak_ptr<orvo::Connection> weak = connection;
    // The connection keeps itself through its handler until the peer goes away.
    auto keep = std::make_shared<std::shared_ptr<orvo::Connection>>(connection);
    connection->resume(
        [](std::function<void()> block) { orvo::Queue::main()->async(std::move(block)); },
        [keep](std::shared_ptr<orvo::Connection::Event> event) {
            // The local copy keeps the connection alive until this block ends, even when the reset
            // drops the holder's reference. Once the holder is empty, further events are ignored.
            if (auto connection = *keep) {
                peerEventHandler(connection, *event);
                if (event->kind == orvo::Connection::EventKind::invalid) {
                    keep->reset();
                }
            }
        });
}

void peerEventHandler(const std::shared_ptr<orvo::Connection>& connection,
                      orvo::Connection::Event& event) {
    pid_t pid = connection->peerPid();
    switch (event.kind) {
        case orvo::Connection::EventKind::malformed:
            DaemonLog::log(0, "We got a non-dictionary event: %s", event.description.c_str());
            return;
        case orvo::Connection::EventKind::invalid:
            DaemonLog::log(1, "Client disconnected: %d", pid);
            // A process that exits or crashes without a stop command is dropped here.
            stopWatchingPid(pid);
            return;
        case orvo::Connection::EventKind::message:
            break;
    }
    // Slots are looked up by pid, so a message without a usable one goes no further.
    if (pid < 1) {
        DaemonLog::log(0, "%d is not a valid pid to watch", pid);
        return;
    }
    auto command = event.message.values.find("command");
    // A missing or non-integer command becomes nullopt, which equals neither command and so ends
    // in the log line below.
    auto value = command == event.message.values.end() ? std::nullopt : command->second.asInteger();
    if (value == STALLRWATCH_CMD_STOP) {
        stopWatchingPid(pid);
    } else if (value == STALLRWATCH_CMD_KEEPALIVE) {
        keepAlive(pid, event);
    } else {
        DaemonLog::log(0, "Don't know how to handle %p", static_cast<const void*>(&event.message));
    }
}

// Arms or ends a watch from an app's state change. A change without a state or an extension flag
// is skipped silently, while one without a pid is logged. The extension check comes before the
// states are acted on, so extensions neither take nor release slots.
void appStateChangeCallback(const orvo::Dictionary& change) {
    auto state = number(change, orvo::AppStateService::kStateKey);
    auto isExtension = number(change, orvo::AppStateService::kIsExtensionKey);
    if (!state || !isExtension) {
        return;
    }
    DaemonLog::log(2, "App state %lld, extension %lld", static_cast<long long>(*state),
                   static_cast<long long>(*isExtension));
    DaemonLog::log(3, "%s", orvo::Value(change).description().c_str());
    auto pid = number(change, orvo::AppStateService::kProcessIdentifierKey);
    if (!pid) {
        DaemonLog::log(0, "Ignoring app state change because couldn't get pid");
        return;
    }
    if (*isExtension != 0) {
        DaemonLog::log(2, "%s", orvo::Value(change).description().c_str());
        DaemonLog::log(1, "Ignoring extension pid %d", static_cast<int>(*pid));
        return;
    }
    // States 2 and 4 end the watch and 8 starts one; other values change nothing.
    if (*state == 2 || *state == 4) {
        stopWatchingPid(static_cast<pid_t>(*pid));
    } else if (*state == 8) {
        auto display = change.find(orvo::AppStateService::kDisplayIdentifierKey);
        // The display identifier serves only the log, so a missing one becomes an empty string and
        // does not stop the watch.
        armLaunchWatch(static_cast<pid_t>(*pid), display != change.end() && display->second.text()
                                                     ? *display->second.text()
                                                     : std::string());
    }
}

}  // namespace stallwatch
