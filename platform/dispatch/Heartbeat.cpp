/*
 * Reports the process's activity to a monitor through three words of shared memory. The first
 * check-in sends the region over a connection and publishes its address; until then the mark calls
 * find a null pointer and do nothing. Word 0 holds the time of the last mark that set it, word 1
 * the current activity and word 2 a count of turns.
 */
#include "platform/dispatch/Heartbeat.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/ipc/Connection.h"
#include "platform/ipc/SharedRegion.h"
#include "platform/kernel/AbsoluteTime.h"

namespace orvo {

namespace {

constexpr std::size_t kWords = 3;

std::atomic<std::atomic<std::uint64_t>*> words{nullptr};
std::atomic<bool> disabled{false};

struct CheckIn {
    std::shared_ptr<Connection> connection;
    std::unique_ptr<SharedRegion> region;
};

// The highest possible value replaces the time at a normal exit, so it cannot be taken for an old
// mark.
void markExit() {
    if (auto* w = words.load()) {
        w[0].store(~std::uint64_t{0});
    }
}

// Keeps the connection and the region for the life of the process.
void connectOnce() {
    auto connection = Connection::connect(Heartbeat::kServiceName);
    if (!connection) {
        return;  // no monitor on this device
    }
    auto region = SharedRegion::create(kWords * sizeof(std::uint64_t), "heartbeat");
    if (!region) {
        return;
    }
    auto* w = static_cast<std::atomic<std::uint64_t>*>(region.value()->address());
    // Filled in before the message goes out, so the receiver does not find an unset region.
    w[0].store(AbsoluteTime::now());
    w[1].store(Heartbeat::kActivityBeforeTimers);
    w[2].store(0);

    Message keepAlive;
    keepAlive.values["command"] = Value(1);
    keepAlive.values["name"] = Value(program_invocation_short_name);
    keepAlive.values["absTime"] = Value(static_cast<unsigned long long>(AbsoluteTime::now()));
    // The message gets a duplicate, leaving the region its own descriptor.
    keepAlive.regions["shmem"] = FileDescriptor(::dup(region.value()->descriptor().get()));
    if (!connection.value()->send(keepAlive)) {
        return;
    }
    static auto* kept = new CheckIn{connection.value(), std::move(region.value())};
    (void)kept;
    // Published after the send succeeded; on the earlier returns the region is released and the
    // pointer stays null.
    words.store(w);
    std::atexit(markExit);
}

}  // namespace

void Heartbeat::disable() {
    disabled = true;
}

void Heartbeat::checkIn() {
    if (disabled) {
        return;
    }
    static std::once_flag once;
    // A failed attempt also uses up the flag, so it is not repeated. A call made while disabled
    // returns before reaching it.
    std::call_once(once, connectOnce);
}

void Heartbeat::markTurn() {
    if (auto* w = words.load(std::memory_order_relaxed)) {
        w[0].store(AbsoluteTime::now(), std::memory_order_relaxed);
        w[1].store(kActivityBeforeTimers, std::memory_order_relaxed);
        w[2].fetch_add(1, std::memory_order_relaxed);
    }
}

void Heartbeat::markBeforeWaiting() {
    if (auto* w = words.load(std::memory_order_relaxed)) {
        w[1].store(kActivityBeforeWaiting, std::memory_order_relaxed);
    }
}

void Heartbeat::markAfterWaiting() {
    if (auto* w = words.load(std::memory_order_relaxed)) {
        w[0].store(AbsoluteTime::now(), std::memory_order_relaxed);
        w[1].store(kActivityAfterWaiting, std::memory_order_relaxed);
    }
}

bool Heartbeat::isCheckedIn() {
    return words.load() != nullptr;
}

}  // namespace orvo
