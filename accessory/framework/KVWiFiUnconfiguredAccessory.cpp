/*
 * Builds accessories from device dictionaries and turns them into references that can travel
 * inside a Value and back. referenceValue() enters the accessory in a table of weak pointers and
 * packs its identifier with a copy of its fields; fromReferenceValue() looks the identifier up
 * and, when the object is gone, builds it again from those fields. The table is shared by all
 * threads under one mutex and keeps no accessory alive, and the destructor clears out the entry
 * that an accessory leaves behind.
 */
#include "accessory/framework/KVWiFiUnconfiguredAccessory.h"

#include <atomic>
#include <map>

#include "platform/core/StringFormat.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

const char* const kSprocaneAssistantJQSDeviceFriendlyNameKey = "jqsFriendlyName";
const char* const kSprocaneAssistantJQSDeviceSSIDKey = "jqsSSID";
const char* const kSprocaneAssistantJQSDeviceManufacturerNameKey = "jqsManufacturerName";
const char* const kSprocaneAssistantJQSDeviceModelNameKey = "jqsModelName";
const char* const kSprocaneAssistantJQSDeviceMACAddressKey = "jqsMACAddress";
const char* const kSprocaneAssistantJQSDeviceSupportsNurvikKey = "jqsSupportsNurvik";
const char* const kSprocaneAssistantJQSDeviceSupportsFerrowyn = "jqsSupportsFerrowyn";

namespace {

constexpr const char* kReferenceKey = "KVWiFiUnconfiguredAccessoryReference";
constexpr const char* kReferenceDeviceKey = "KVWiFiUnconfiguredAccessoryDevice";

// The first accessory gets 1 and the next 2; the atomic increment keeps the numbers distinct
// across threads without a lock.
std::atomic<std::uint64_t> nextIdentifier{1};

orvo::Mutex referencesMutex;
std::map<std::uint64_t, std::weak_ptr<KVWiFiUnconfiguredAccessory>>& references()
    ORVO_REQUIRES(referencesMutex) {
    // The map is deliberately never freed, so it still exists when an accessory with static
    // lifetime is destroyed at process exit.
    static auto* table = new std::map<std::uint64_t, std::weak_ptr<KVWiFiUnconfiguredAccessory>>();
    return *table;
}

std::optional<std::string> stringFor(const orvo::Dictionary& device, const char* key) {
    const auto found = device.find(key);
    // A value that is not text counts as missing instead of being converted.
    if (found == device.end() || !found->second.isText()) {
        return std::nullopt;
    }
    return *found->second.text();
}

bool capability(const orvo::Dictionary& device, const char* key) {
    const auto found = device.find(key);
    return found != device.end() && found->second.asBool().value_or(false);
}

std::string shown(const std::optional<std::string>& text) {
    return text ? *text : "(null)";
}

}  // namespace

KVWiFiUnconfiguredAccessory::KVWiFiUnconfiguredAccessory(const orvo::Dictionary& device)
    : KVWiFiUnconfiguredAccessory(device, nextIdentifier.fetch_add(1)) {}

// Lets fromReferenceValue() give a remade accessory its old identifier, where the public
// constructor draws a fresh one.
KVWiFiUnconfiguredAccessory::KVWiFiUnconfiguredAccessory(const orvo::Dictionary& device,
                                                         std::uint64_t objectIdentifier)
    : objectIdentifier_(objectIdentifier),
      name_(stringFor(device, kSprocaneAssistantJQSDeviceFriendlyNameKey)),
      ssid_(stringFor(device, kSprocaneAssistantJQSDeviceSSIDKey)),
      manufacturer_(stringFor(device, kSprocaneAssistantJQSDeviceManufacturerNameKey)),
      model_(stringFor(device, kSprocaneAssistantJQSDeviceModelNameKey)),
      macAddress_(stringFor(device, kSprocaneAssistantJQSDeviceMACAddressKey)) {
    // The bits are independent: a device with both capabilities ends up with 1 | 4 = 5.
    if (capability(device, kSprocaneAssistantJQSDeviceSupportsNurvikKey)) {
        properties_ |= kKVWiFiUnconfiguredAccessoryPropertySupportsNurvik;
    }
    if (capability(device, kSprocaneAssistantJQSDeviceSupportsFerrowyn)) {
        properties_ |= kKVWiFiUnconfiguredAccessoryPropertySupportsFerrowyn;
    }
}

KVWiFiUnconfiguredAccessory::~KVWiFiUnconfiguredAccessory() {
    orvo::MutexLock lock(referencesMutex);
    // The use count has reached zero before this destructor runs, so an entry that still refers to
    // this object already reads as expired. An accessory that was never referenced has no entry.
    const auto found = references().find(objectIdentifier_);
    // A newer object made again for the same reference keeps its entry.
    if (found != references().end() && found->second.expired()) {
        references().erase(found);
    }
}

// Mirrors what the constructor reads, so that an accessory remade from this dictionary equals the
// one it came from. Missing strings are left out and therefore come back as nothing; both
// capabilities are written even when false.
orvo::Dictionary KVWiFiUnconfiguredAccessory::deviceDictionary() const {
    orvo::Dictionary device;
    const std::pair<const char*, const std::optional<std::string>*> strings[] = {
        {kSprocaneAssistantJQSDeviceFriendlyNameKey, &name_},
        {kSprocaneAssistantJQSDeviceSSIDKey, &ssid_},
        {kSprocaneAssistantJQSDeviceManufacturerNameKey, &manufacturer_},
        {kSprocaneAssistantJQSDeviceModelNameKey, &model_},
        {kSprocaneAssistantJQSDeviceMACAddressKey, &macAddress_}};
    for (const auto& [key, field] : strings) {
        if (*field) {
            device[key] = **field;
        }
    }
    device[kSprocaneAssistantJQSDeviceSupportsNurvikKey] =
        (properties_ & kKVWiFiUnconfiguredAccessoryPropertySupportsNurvik) != 0;
    device[kSprocaneAssistantJQSDeviceSupportsFerrowyn] =
        (properties_ & kKVWiFiUnconfiguredAccessoryPropertySupportsFerrowyn) != 0;
    return device;
}

std::shared_ptr<KVWiFiUnconfiguredAccessory>
KVWiFiUnconfiguredAccessory::initWithSprocaneAssistantJQSDevice(const orvo::Dictionary& device) {
    return std::make_shared<KVWiFiUnconfiguredAccessory>(device);
}

std::string KVWiFiUnconfiguredAccessory::description() const {
    return orvo::formatString(
        "KVWiFiUnconfiguredAccessory: Name=%@ Manufacturer=%@ Model=%@ MAC=%@ SSID=%@ "
        "Properties=%d",
        shown(name_), shown(manufacturer_), shown(model_), shown(macAddress_), shown(ssid_),
        properties_);
}

bool KVWiFiUnconfiguredAccessory::acceptsClassOf(const KVWiFiUnconfiguredAccessory&) const {
    return true;
}

// Only this object's acceptsClassOf() is asked, so once a derived class overrides it, the answer
// can depend on which of the two accessories the call is made on.
bool KVWiFiUnconfiguredAccessory::isEqual(const KVWiFiUnconfiguredAccessory* other) const {
    if (other == nullptr || !acceptsClassOf(*other)) {
        return false;
    }
    return name_ == other->name_ && ssid_ == other->ssid_ &&
           manufacturer_ == other->manufacturer_ && model_ == other->model_ &&
           macAddress_ == other->macAddress_ && properties_ == other->properties_;
}

orvo::Value KVWiFiUnconfiguredAccessory::referenceValue(
    const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory) {
    if (!accessory) {
        return orvo::Value();
    }
    {
        orvo::MutexLock lock(referencesMutex);
        // Referencing the same accessory again just overwrites its entry with an equivalent weak
        // pointer.
        references()[accessory->objectIdentifier_] = accessory;
    }
    return orvo::Dictionary{{kReferenceKey, orvo::Value(accessory->objectIdentifier_)},
                            {kReferenceDeviceKey, accessory->deviceDictionary()}};
}

std::shared_ptr<KVWiFiUnconfiguredAccessory> KVWiFiUnconfiguredAccessory::fromReferenceValue(
    const orvo::Value* value) {
    const auto* reference = value != nullptr ? value->find(kReferenceKey) : nullptr;
    const auto identifier = reference != nullptr ? reference->unsignedValue() : std::nullopt;
    if (!identifier) {
        return nullptr;
    }
    const auto* device = value->find(kReferenceDeviceKey);
    orvo::MutexLock lock(referencesMutex);
    // An unknown identifier gets an empty entry here, which is why the failure path below erases
    // it again. The mutex stays held from this lookup until the remade object is stored, so two
    // threads that resolve the same dead reference receive one object, not two.
    auto& entry = references()[*identifier];
    if (auto alive = entry.lock()) {
        return alive;
    }
    if (device == nullptr || !device->isDictionary()) {
        references().erase(*identifier);
        return nullptr;
    }
    // std::make_shared cannot reach the private constructor, hence the plain new. The remade
    // accessory keeps the old identifier, so later references to it lead to the same entry.
    std::shared_ptr<KVWiFiUnconfiguredAccessory> remade(
        new KVWiFiUnconfiguredAccessory(*device->dictionary(), *identifier));
    entry = remade;
    return remade;
}
