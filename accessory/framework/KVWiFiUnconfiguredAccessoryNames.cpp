/*
 * Gives the header's extern names and result codes their single definitions. The header has to be
 * included here: a namespace-scope const has internal linkage by default in C++, and only the
 * earlier extern declaration makes these visible to other files.
 */
#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"

const char* const KVWiFiUnconfiguredAccessoryBrowserDidUpdateState =
    "KVWiFiUnconfiguredAccessoryBrowserDidUpdateState";
// The string ends in Notification although the constant's name does not, so posters and observers
// must both go through the constant.
const char* const KVWiFiUnconfiguredAccessoriesAdded =
    "KVWiFiUnconfiguredAccessoriesAddedNotification";
const char* const KVWiFiUnconfiguredAccessoriesRemoved =
    "KVWiFiUnconfiguredAccessoriesRemovedNotification";
const char* const KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet =
    "KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet";
const char* const KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory =
    "KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessoryNotification";

const char* const KVWiFiUnconfiguredAccessoryNotificationBrowserState =
    "KVWiFiUnconfiguredAccessoryBrowserState";
const char* const KVWiFiUnconfiguredAccessoriesSet =
    "KVWiFiUnconfiguredAccessoriesAddedOrRemovedSet";
const char* const KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus =
    "KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus";
const char* const KVWiFiUnconfiguredAccessoryConfigured = "KVWiFiUnconfiguredAccessoryConfigured";

const std::int64_t KVWiFiUnconfiguredAccessoryErrorUserCanceledCode = 1;
const std::int64_t KVWiFiUnconfiguredAccessoryErrorUnexpectedCode = 2;
