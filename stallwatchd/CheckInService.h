// The check-in service "com.tolvane.stallwatchd" and the home screen's app-state watch.
//
// A watched app is first armed by the home screen's launch report (app-state 8: a slot in state 1
// on the watch list); its keep-alive over the check-in service then hands over its heartbeat
// region (a sealed memfd of at least 24 bytes, mapped read-only) and moves the slot to state 2.
// A keep-alive from a process that no slot holds takes no slot. Suspend and background reports,
// the stop command, the peer's disconnect and a keep-alive without a valid region end the watch.
// Every handler runs on the main thread; new connections arrive on the "listener" queue.
#pragma once

#include <memory>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/ipc/Connection.h"
#include "platform/ipc/Listener.h"

namespace stallwatch {

inline constexpr const char* kCheckInServiceName = "com.tolvane.stallwatchd";
inline constexpr std::int64_t STALLRWATCH_CMD_KEEPALIVE = 1;
inline constexpr std::int64_t STALLRWATCH_CMD_STOP = 2;
inline constexpr std::size_t kHeartbeatRegionSize = 24;

// Opens the listener on a serial "listener" queue; peers' events go to the main queue.
orvo::Result<std::unique_ptr<orvo::Listener>> openCheckInListener();

void listenerEventHandler(std::shared_ptr<orvo::Connection> connection);
void peerEventHandler(const std::shared_ptr<orvo::Connection>& connection,
                      orvo::Connection::Event& event);
void appStateChangeCallback(const orvo::Dictionary& change);

}  // namespace stallwatch
