// The accessory browser's exported names: the notifications that the browser manager posts on
// the process-wide notification centre, their user-info keys, and the configuration results that
// apps receive. Constants; read from any thread.
#pragma once

#include <cstdint>

extern const char* const KVWiFiUnconfiguredAccessoryBrowserDidUpdateState;
extern const char* const KVWiFiUnconfiguredAccessoriesAdded;
extern const char* const KVWiFiUnconfiguredAccessoriesRemoved;
extern const char* const KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet;
extern const char* const KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory;

extern const char* const KVWiFiUnconfiguredAccessoryNotificationBrowserState;
extern const char* const KVWiFiUnconfiguredAccessoriesSet;
extern const char* const KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus;
extern const char* const KVWiFiUnconfiguredAccessoryConfigured;

// Configuration results: 0 configured, then these.
inline constexpr std::int64_t KVWiFiUnconfiguredAccessoryConfigurationSucceeded = 0;
extern const std::int64_t KVWiFiUnconfiguredAccessoryErrorUserCanceledCode;  // 1
extern const std::int64_t KVWiFiUnconfiguredAccessoryErrorUnexpectedCode;    // 2

// Browser states that the manager reports (0 before any report).
enum KVWiFiUnconfiguredAccessoryBrowserState : std::int64_t {
    KVWiFiUnconfiguredAccessoryBrowserStateNone = 0,
    KVWiFiUnconfiguredAccessoryBrowserStateStopped = 1,
    KVWiFiUnconfiguredAccessoryBrowserStateSearching = 2,
    KVWiFiUnconfiguredAccessoryBrowserStateConfiguring = 3,
};
