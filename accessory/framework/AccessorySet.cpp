/*
 * Converts accessory sets to and from arrays of references for notification user info, and formats
 * them for text.
 */
#include "accessory/framework/AccessorySet.h"

orvo::Value accessorySetToValue(const AccessorySet& accessories) {
    orvo::Array references;
    references.reserve(accessories.size());
    for (const auto& accessory : accessories) {
        references.push_back(KVWiFiUnconfiguredAccessory::referenceValue(accessory));
    }
    return references;
}

AccessorySet accessorySetFromValue(const orvo::Value* value) {
    AccessorySet accessories;
    const auto* references = value != nullptr ? value->array() : nullptr;
    if (references == nullptr) {
        // A missing value or one that is not an array gives an empty set.
        return accessories;
    }
    for (const auto& reference : *references) {
        // Entries that yield no accessory are skipped.
        if (auto accessory = KVWiFiUnconfiguredAccessory::fromReferenceValue(&reference)) {
            accessories.insert(std::move(accessory));
        }
    }
    return accessories;
}

std::string describeAccessorySet(const AccessorySet& accessories) {
    std::string text = "{(";
    for (const auto& accessory : accessories) {
        // The opening "{(" is two characters long, so the first accessory gets no comma; an empty
        // set gives "{()}".
        if (text.size() > 2) {
            text += ", ";
        }
        text += accessory->description();
    }
    return text + ")}";
}
