// AccessorySet: accessories collected by identity, and their form in notification user info.
//
// A set orders its members by address, so two equal accessories are two members. toValue()
// makes an Array of accessory references (KVWiFiUnconfiguredAccessory::referenceValue());
// fromValue() resolves such an Array back to the accessories that are still alive, skipping
// anything else. Plain functions over values; call them from any thread.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "accessory/framework/KVWiFiUnconfiguredAccessory.h"
#include "platform/core/Value.h"

using AccessorySet = std::set<std::shared_ptr<KVWiFiUnconfiguredAccessory>>;

orvo::Value accessorySetToValue(const AccessorySet& accessories);
AccessorySet accessorySetFromValue(const orvo::Value* value);

// "{(<description>, <description>)}", members in set order; "{()}" when empty.
std::string describeAccessorySet(const AccessorySet& accessories);
