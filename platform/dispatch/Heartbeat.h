// orvo::Heartbeat: the main run loop's check-in with the hang monitor (stallwatchd).
//
// The first time the main run loop runs, checkIn() looks for the monitor's check-in service
// "com.tolvane.stallwatchd"; when it is there, it makes a 24-byte sealed shared region of three
// 64-bit words and sends the keep-alive {"command": 1, "name", "shmem", "absTime"}. From then on
// the main run loop keeps the words current: word 0 is the absolute time (AbsoluteTime ticks) of
// its latest turn, word 1 its activity (kActivityBeforeTimers on a turn, kActivityBeforeWaiting
// just before it waits, kActivityAfterWaiting when it wakes), word 2 the number of turns; at the
// process's exit word 0 becomes all bits set. The connection stays open for the life of the
// process: the monitor takes its closing as the process's end.
//
// Without a monitor nothing happens and nothing is retried. A program that must not be watched
// (the monitor itself) calls disable() before its run loop first runs. Threads: checkIn() and the
// marks are called by the main run loop on the main thread; the words are written with atomic
// stores.
#pragma once

#include <cstdint>

namespace orvo {

class Heartbeat {
public:
    static constexpr const char* kServiceName = "com.tolvane.stallwatchd";
    static constexpr std::uint64_t kActivityBeforeTimers = 2;
    static constexpr std::uint64_t kActivityBeforeWaiting = 32;
    static constexpr std::uint64_t kActivityAfterWaiting = 64;

    static void disable();
    static void checkIn();
    static void markTurn();
    static void markBeforeWaiting();
    static void markAfterWaiting();
    static bool isCheckedIn();
};

}  // namespace orvo
