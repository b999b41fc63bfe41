// KVWiFiUnconfiguredAccessory: one unconfigured Wi-Fi accessory, read from the device dictionary
// that the remote setup interface reports.
//
// All fields are fixed at creation; a missing string is nothing (std::nullopt) and a missing or
// false capability leaves its bit clear. Accessories are held by std::shared_ptr and collected by
// identity (AccessorySet): two accessories made from one dictionary are equal (isEqual()) and
// still two members of a set.
//
// Each accessory has a process-unique objectIdentifier(); referenceValue() turns an accessory
// into a Value that names it and holds its fields, so that notification user info can carry it.
// fromReferenceValue() gives the same object while anyone holds it; once nobody does, it makes
// the accessory again from the fields, with the same identifier, and hands that one out while it
// is held (so no holder ever sees two objects for one reference). AccessorySet.h does the same
// for sets.
//
// Threads: an accessory is immutable and may be read from any thread; the reference registry is
// thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"

extern const char* const kSprocaneAssistantJQSDeviceFriendlyNameKey;      // "jqsFriendlyName"
extern const char* const kSprocaneAssistantJQSDeviceSSIDKey;              // "jqsSSID"
extern const char* const kSprocaneAssistantJQSDeviceManufacturerNameKey;  // "jqsManufacturerName"
extern const char* const kSprocaneAssistantJQSDeviceModelNameKey;         // "jqsModelName"
extern const char* const kSprocaneAssistantJQSDeviceMACAddressKey;        // "jqsMACAddress"
extern const char* const kSprocaneAssistantJQSDeviceSupportsNurvikKey;    // "jqsSupportsNurvik"
extern const char* const kSprocaneAssistantJQSDeviceSupportsFerrowyn;     // "jqsSupportsFerrowyn"

// Capability bits of properties(); no capability maps to the value 2.
inline constexpr std::uint64_t kKVWiFiUnconfiguredAccessoryPropertySupportsNurvik = 1;
inline constexpr std::uint64_t kKVWiFiUnconfiguredAccessoryPropertySupportsFerrowyn = 4;

class KVWiFiUnconfiguredAccessory {
public:
    explicit KVWiFiUnconfiguredAccessory(const orvo::Dictionary& device);
    virtual ~KVWiFiUnconfiguredAccessory();
    KVWiFiUnconfiguredAccessory(const KVWiFiUnconfiguredAccessory&) = delete;
    KVWiFiUnconfiguredAccessory& operator=(const KVWiFiUnconfiguredAccessory&) = delete;

    static std::shared_ptr<KVWiFiUnconfiguredAccessory> initWithSprocaneAssistantJQSDevice(
        const orvo::Dictionary& device);

    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& ssid() const { return ssid_; }
    const std::optional<std::string>& manufacturer() const { return manufacturer_; }
    const std::optional<std::string>& model() const { return model_; }
    const std::optional<std::string>& macAddress() const { return macAddress_; }
    std::uint64_t properties() const { return properties_; }

    std::string description() const;

    // True when `other` is an accessory of this one's class (or derived from it) whose five
    // strings and properties all agree; two missing strings agree.
    bool isEqual(const KVWiFiUnconfiguredAccessory* other) const;

    std::uint64_t objectIdentifier() const { return objectIdentifier_; }
    static orvo::Value referenceValue(
        const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory);
    static std::shared_ptr<KVWiFiUnconfiguredAccessory> fromReferenceValue(
        const orvo::Value* value);

protected:
    // Whether `other` is of this accessory's class or of one derived from it. A derived class
    // overrides it with a dynamic_cast to its own type.
    virtual bool acceptsClassOf(const KVWiFiUnconfiguredAccessory& other) const;

private:
    KVWiFiUnconfiguredAccessory(const orvo::Dictionary& device, std::uint64_t objectIdentifier);

    orvo::Dictionary deviceDictionary() const;

    const std::uint64_t objectIdentifier_;
    std::optional<std::string> name_;
    std::optional<std::string> ssid_;
    std::optional<std::string> manufacturer_;
    std::optional<std::string> model_;
    std::optional<std::string> macAddress_;
    std::uint64_t properties_ = 0;
};
