/*
 * Checks HXMSystemInfo against facts the tests plant themselves. Network answers come from an
 * interface list handed to DeviceFacts, and version and identifier answers come from files written
 * under DeviceRoot. Both the planted list and the kept device identifier are static state shared
 * by the whole process, so the fixture resets them after each test. A test plants its facts first
 * and then asks the fixture's info object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/device/DeviceFacts.h"
#include "sso/core/HXMSystemInfo.h"
#include "sso/tests/SsoSandbox.h"
#include "testing/support/ResultMatchers.h"

using orvo::testing::IsOk;

namespace {

using Entry = orvo::InterfaceAddress;
using Family = orvo::InterfaceAddress::Family;

class SystemInfoTest : public ::testing::Test {
protected:
    // The interface source and the kept identifier outlive a test object, so without these resets
    // one test's values would reach the next. The destructor body runs before the members go, so
    // the sandbox still exists here.
    ~SystemInfoTest() override {
        orvo::DeviceFacts::setInterfacesForTesting({});
        HXMSystemInfo::resetForTesting();
    }

    // The lambda holds its own copy of the list, so the caller's temporary may go. A nullopt
    // stands for a system that gives no list, which is not the same as an empty list.
    static void give(std::optional<std::vector<Entry>> entries) {
        orvo::DeviceFacts::setInterfacesForTesting([entries] { return entries; });
    }

    // ASSERT_THAT needs a function returning void, and a failure leaves only this helper, not the
    // test that called it. The parent directory must exist before the write.
    static void writeVersionFile(double frameworkVersion) {
        const auto path = orvo::DeviceRoot::path("/System/version.plist");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_THAT(orvo::Files::writeAtomically(
            path,
            *orvo::PropertyList::write(
                orvo::Value(orvo::Dictionary{{"productVersion", orvo::Value("17.2")},
                                             {"build", orvo::Value("21C62")},
                                             {"frameworkVersion", orvo::Value(frameworkVersion)}}),
                orvo::PropertyList::Format::Xml)), IsOk());
    }

    SsoSandbox sandbox_;
    HXMSystemInfo info_;
};

struct AddressCase {
    std::string name;
    std::optional<std::vector<Entry>> entries;
    std::string address;
};

TEST_F(SystemInfoTest, TheCellularAddressWinsOverThePrimaryOne) {
    const std::vector<AddressCase> cases = {
        {"Both",
         std::vector<Entry>{{"en0", Family::ipv4, "192.168.1.5", -1, {}},
                            {"ppp0", Family::ipv4, "10.20.30.40", -1, {}},
                            {"lo", Family::ipv4, "127.0.0.1", -1, {}}},
         "10.20.30.40"},
        {"PrimaryOnlyLaterWins",
         std::vector<Entry>{{"eth0", Family::ipv4, "192.168.1.5", -1, {}},
                            {"wlan0", Family::ipv6, "fe80::1", -1, {}},
                            {"wlan0", Family::ipv4, "192.168.1.9", -1, {}}},
         "192.168.1.9"},
        {"Neither", std::vector<Entry>{{"lo", Family::ipv4, "127.0.0.1", -1, {}}}, "127.0.0.1"},
        {"NoList", std::nullopt, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        give(c.entries);
        EXPECT_EQ(info_.IPAddress(), c.address);
    }
}

TEST_F(SystemInfoTest, TheLastEthernetLinkGivesTheMacAddress) {
    // The six bytes become twelve lowercase hex digits without separators. The IPv4 entry after
    // the link has no bytes and must not clear the address already found.
    give(std::vector<Entry>{{"lo", Family::link, "", 772, {0, 0, 0, 0, 0, 0}},
                            {"eth0", Family::link, "", 1, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
                            {"eth0", Family::ipv4, "10.0.0.2", -1, {}}});
    EXPECT_EQ(info_.MACAddress(), "001a2b3c4d5e");
    // Loopback's link entry alone counts as no address, not as twelve zeros.
    give(std::vector<Entry>{{"lo", Family::link, "", 772, {0, 0, 0, 0, 0, 0}}});
    EXPECT_EQ(info_.MACAddress(), std::nullopt);
    give(std::nullopt);
    EXPECT_EQ(info_.MACAddress(), std::nullopt);
}

TEST_F(SystemInfoTest, TheDeviceIdentifierIsKeptForTheProcess) {
    // No device-properties answer: the vendor identifier, the same on every call.
    const std::string first = info_.uniqueDeviceIdentifier();
    EXPECT_EQ(first.size(), 36u);
    // A second object gives the same text, so the value is kept outside the object.
    EXPECT_EQ(HXMSystemInfo().uniqueDeviceIdentifier(), first);
    // Kept even when the device later answers.
    const auto path = orvo::DeviceRoot::path("/System/UniqueDeviceID");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_THAT(orvo::Files::writeAtomically(path, std::string_view("device-123")), IsOk());
    EXPECT_EQ(info_.uniqueDeviceIdentifier(), first);
    // The file is read only after the kept value is dropped.
    HXMSystemInfo::resetForTesting();
    EXPECT_EQ(info_.uniqueDeviceIdentifier(), "device-123");
}

TEST_F(SystemInfoTest, TheModernSystemStartsAtFrameworkVersion994) {
    // The bound is inclusive: 993.9 is below it and 994.0 is on it. Nothing is reset between
    // rounds, so the answer has to follow the rewritten file.
    for (const auto& [version, modern] :
         std::vector<std::pair<double, bool>>{{993.9, false}, {994.0, true}, {1200.5, true}}) {
        SCOPED_TRACE(version);
        writeVersionFile(version);
        EXPECT_EQ(info_.isRunningOnModernMobileSystem(), modern);
    }
    EXPECT_EQ(info_.systemVersion(), "17.2");
    EXPECT_EQ(info_.randomBytesWithSize(16)->size(), 16u);
    // Two draws of 16 random bytes agree by chance once in 2^128, so this does not fail in
    // practice.
    EXPECT_NE(info_.randomBytesWithSize(16), info_.randomBytesWithSize(16));
}

}  // namespace
