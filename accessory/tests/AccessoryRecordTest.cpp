/*
 * Checks the accessory record that is built from a device dictionary: what it reads, how it
 * prints, when two records are equal, and how it survives a trip through a reference value. The
 * tests start from one complete dictionary and add, change or drop keys, so that a failing case
 * points at a single field. Equality compares contents, while sets and references work on object
 * identity; the last test depends on that difference.
 */
#include <gtest/gtest.h>

#include <string>

#include "accessory/framework/AccessorySet.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessory.h"

namespace {

// Holds the five string keys but neither capability key, so a record made from it unchanged has
// properties 0. Cases that need capability bits add the keys themselves.
orvo::Dictionary fullDevice() {
    return orvo::Dictionary{{"jqsFriendlyName", "Kettle"},
                            {"jqsSSID", "kettle-setup"},
                            {"jqsManufacturerName", "Tolvane"},
                            {"jqsModelName", "K1"},
                            {"jqsMACAddress", "AA:BB:CC:00:00:01"}};
}

std::shared_ptr<KVWiFiUnconfiguredAccessory> make(const orvo::Dictionary& device) {
    return KVWiFiUnconfiguredAccessory::initWithSprocaneAssistantJQSDevice(device);
}

TEST(AccessoryRecord, ReadsTheFiveStringsAndTheCapabilityBits) {
    struct Case {
        const char* name;
        orvo::Value nurvik;  // null: key absent
        orvo::Value ferrowyn;
        std::uint64_t properties;
    };
    // Nurvik contributes 1 and Ferrowyn 4, so both give 5. A false value adds nothing, just like
    // an absent key, and the numbers 1 and 0 are read as true and false, which gives 1.
    const Case cases[] = {
        {"both", true, true, 5},
        {"only ferrowyn", false, true, 4},
        {"only nurvik", true, orvo::Value(), 1},
        {"neither", orvo::Value(), orvo::Value(), 0},
        {"numbers count as booleans", 1, 0, 1},
    };
    for (const auto& c : cases) {
        auto dictionary = fullDevice();
        // A null Value in the table leaves the key out instead of storing a null, so an absent key
        // and an explicit false stay separate cases.
        if (!c.nurvik.isNull()) {
            dictionary["jqsSupportsNurvik"] = c.nurvik;
        }
        if (!c.ferrowyn.isNull()) {
            dictionary["jqsSupportsFerrowyn"] = c.ferrowyn;
        }
        const auto accessory = make(dictionary);
        EXPECT_EQ(accessory->properties(), c.properties) << c.name;
        EXPECT_EQ(accessory->name(), "Kettle") << c.name;
        EXPECT_EQ(accessory->ssid(), "kettle-setup") << c.name;
        EXPECT_EQ(accessory->manufacturer(), "Tolvane") << c.name;
        EXPECT_EQ(accessory->model(), "K1") << c.name;
        EXPECT_EQ(accessory->macAddress(), "AA:BB:CC:00:00:01") << c.name;
    }
}

TEST(AccessoryRecord, DescriptionNamesEveryFieldAndMissingOnesAsNull) {
    auto dictionary = fullDevice();
    dictionary["jqsSupportsNurvik"] = true;
    dictionary["jqsSupportsFerrowyn"] = true;
    EXPECT_EQ(make(dictionary)->description(),
              "KVWiFiUnconfiguredAccessory: Name=Kettle Manufacturer=Tolvane Model=K1 "
              "MAC=AA:BB:CC:00:00:01 SSID=kettle-setup Properties=5");
    // The model is the number 7 here. It must print as (null), because a value of the wrong type
    // counts as missing and is not turned into text.
    EXPECT_EQ(make({{"jqsMACAddress", "AA"}, {"jqsModelName", 7}})->description(),
              "KVWiFiUnconfiguredAccessory: Name=(null) Manufacturer=(null) Model=(null) MAC=AA "
              "SSID=(null) Properties=0");
}

// Narrows the class check to its own kind, to show that equality depends on which object is asked.
// The inherited constructors let the test build it directly from a dictionary.
class SpecialAccessory : public KVWiFiUnconfiguredAccessory {
public:
    using KVWiFiUnconfiguredAccessory::KVWiFiUnconfiguredAccessory;

protected:
    bool acceptsClassOf(const KVWiFiUnconfiguredAccessory& other) const override {
        return dynamic_cast<const SpecialAccessory*>(&other) != nullptr;
    }
};

TEST(AccessoryRecord, EqualityComparesEveryFieldAndTheClass) {
    const auto base = fullDevice();
    // Works on a copy of the base dictionary, so the cases cannot affect each other.
    auto withKey = [&](const char* key, orvo::Value value) {
        auto changed = base;
        changed[key] = std::move(value);
        return changed;
    };
    auto without = [&](const char* key) {
        auto changed = base;
        changed.erase(key);
        return changed;
    };
    struct Case {
        const char* name;
        orvo::Dictionary left;
        orvo::Dictionary right;
        bool equal;
    };
    // A field missing on one side makes the records differ, but missing on both sides counts as
    // equal; hence two empty dictionaries give equal records.
    const Case cases[] = {
        {"same dictionary", base, base, true},
        {"other name", base, withKey("jqsFriendlyName", "Toaster"), false},
        {"other ssid", base, withKey("jqsSSID", "x"), false},
        {"other manufacturer", base, withKey("jqsManufacturerName", "x"), false},
        {"other model", base, withKey("jqsModelName", "x"), false},
        {"other MAC address", base, withKey("jqsMACAddress", "x"), false},
        {"other properties", base, withKey("jqsSupportsFerrowyn", true), false},
        {"missing on one side", without("jqsSSID"), base, false},
        {"missing on the other side", base, without("jqsSSID"), false},
        {"missing on both sides", without("jqsSSID"), without("jqsSSID"), true},
        {"nothing at all", {}, {}, true},
    };
    for (const auto& c : cases) {
        const auto left = make(c.left);
        const auto right = make(c.right);
        // Asked in both directions, because a comparison that looked only at the receiver's fields
        // could miss a string that just the other record has.
        EXPECT_EQ(left->isEqual(right.get()), c.equal) << c.name;
        EXPECT_EQ(right->isEqual(left.get()), c.equal) << c.name;
    }
    const auto plain = make(base);
    const auto special = std::make_shared<SpecialAccessory>(base);
    // Same contents, opposite answers: the plain record accepts the derived one, while the derived
    // record's override rejects the plain one. Equality is therefore not symmetric across classes.
    EXPECT_TRUE(plain->isEqual(special.get())) << "a derived class's accessory";
    EXPECT_FALSE(special->isEqual(plain.get())) << "a base accessory is not of the derived class";
    EXPECT_FALSE(plain->isEqual(nullptr));
    const auto empty = make({});
    EXPECT_TRUE(empty->isEqual(empty.get())) << "an accessory without strings equals itself";
}

TEST(AccessoryRecord, SetsHoldEqualAccessoriesAsTwoMembersAndReferencesKeepIdentity) {
    auto first = make(fullDevice());
    auto second = make(fullDevice());
    ASSERT_TRUE(first->isEqual(second.get()));
    // Equal contents do not merge: the set keeps both objects, hence size 2.
    auto set = std::make_unique<AccessorySet>(AccessorySet{first, second});
    EXPECT_EQ(set->size(), 2u);
    const auto value = accessorySetToValue(*set);
    EXPECT_EQ(accessorySetFromValue(&value), *set) << "the same objects while they are held";

    const auto reference = KVWiFiUnconfiguredAccessory::referenceValue(first);
    const auto identifier = first->objectIdentifier();
    // Both the set and the local pointer must go, or the object would stay alive and the reference
    // would simply find it again.
    set.reset();
    first.reset();
    // Nobody holds the first one any more: it is made again from the reference, once.
    const auto again = KVWiFiUnconfiguredAccessory::fromReferenceValue(&reference);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectIdentifier(), identifier);
    EXPECT_TRUE(again->isEqual(second.get()));
    // While the remade object is held, resolving the reference again returns that same object and
    // not another copy.
    EXPECT_EQ(KVWiFiUnconfiguredAccessory::fromReferenceValue(&reference), again);
    const auto resolved = accessorySetFromValue(&value);
    // The stored set mixes both situations: its first member resolves to the remade object, its
    // second to the one held throughout.
    EXPECT_EQ(resolved, (AccessorySet{again, second}));

    // A plain string is no reference, even if it looks like an address, and gives null, as does a
    // null pointer.
    const orvo::Value notAReference = "AA:BB";
    EXPECT_EQ(KVWiFiUnconfiguredAccessory::fromReferenceValue(&notAReference), nullptr);
    EXPECT_EQ(KVWiFiUnconfiguredAccessory::fromReferenceValue(nullptr), nullptr);
}

}  // namespace
