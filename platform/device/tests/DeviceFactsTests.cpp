/*
 * Runs DeviceFacts against a temporary folder set as the device root, so the file-backed answers
 * start from nothing and a test adds only the files it needs. Interface lists are checked first
 * against the running system and then through an injected source. The device root and the source
 * are both process-wide, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"
#include "platform/device/DeviceFacts.h"
#include "testing/support/ResultMatchers.h"
#include "testing/support/TemporaryFolder.h"

using orvo::testing::IsOk;

namespace {

using orvo::DeviceFacts;

class DeviceFactsTest : public ::testing::Test {
protected:
    // root_ is a member and therefore exists before this body runs, so its path can be used here.
    DeviceFactsTest() { orvo::DeviceRoot::setForTesting(root_.path().string()); }
    ~DeviceFactsTest() override {
        // This body runs before root_ is destroyed, so the process-wide root stops naming the
        // folder while it still exists.
        orvo::DeviceRoot::setForTesting("");
        DeviceFacts::setInterfacesForTesting({});
    }

    void writeDeviceFile(const std::string& devicePath, const orvo::Data& bytes) {
        const std::filesystem::path path = orvo::DeviceRoot::path(devicePath);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_THAT(orvo::Files::writeAtomically(path, bytes), IsOk());
    }

    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // The mask drops the file-type bits, leaving a value comparable with 0700. If stat fails,
        // the zeroed struct gives 0, which matches neither expected mode.
        return info.st_mode & 0777;
    }

    orvo::testing::TemporaryFolder root_;
};

TEST_F(DeviceFactsTest, TheVendorIdentifierIsMadeOnceAndKeptPrivately) {
    const auto first = DeviceFacts::vendorIdentifier();
    ASSERT_TRUE(first);
    // The text form of a UUID has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(first->size(), 36u);
    // Uuid::make() would give a different text, so equality shows that the second call read the
    // file.
    EXPECT_EQ(DeviceFacts::vendorIdentifier(), first);
    const std::string folder = orvo::DeviceRoot::path("/var/mobile/Library/Identifiers");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/vendor"), 0600u);

    // Another device root is another device.
    orvo::testing::TemporaryFolder other;
    // Only the root changes, not the process, so an identifier remembered in memory would show up
    // here as an equal value.
    orvo::DeviceRoot::setForTesting(other.path().string());
    EXPECT_NE(DeviceFacts::vendorIdentifier(), first);
}

TEST_F(DeviceFactsTest, IdentifierModelAndVersionComeFromTheDevicesFiles) {
    // The root is still empty, so these checks cover the fallbacks before the files are written.
    EXPECT_EQ(DeviceFacts::uniqueDeviceIdentifier(), std::nullopt);
    utsname name{};
    ::uname(&name);
    EXPECT_EQ(DeviceFacts::model(), name.sysname);
    EXPECT_EQ(DeviceFacts::frameworkVersion(), DeviceFacts::kFrameworkVersion);

    // The space and the newline around the letters must be trimmed away, leaving "abc".
    writeDeviceFile("/System/UniqueDeviceID", orvo::Data{' ', 'a', 'b', 'c', '\n'});
    writeDeviceFile("/System/version.plist",
                    *orvo::PropertyList::write(
                        orvo::Value(orvo::Dictionary{{"model", orvo::Value("Phone")},
                                                     {"frameworkVersion", orvo::Value(993.9)}}),
                        orvo::PropertyList::Format::Xml));
    EXPECT_EQ(DeviceFacts::uniqueDeviceIdentifier(), "abc");
    EXPECT_EQ(DeviceFacts::model(), "Phone");
    // The comparison is exact, so 993.9 must come through the XML text and back without losing
    // precision.
    EXPECT_EQ(DeviceFacts::frameworkVersion(), 993.9);

    // A newline alone trims to nothing and must read like an absent file, not as an empty
    // identifier.
    writeDeviceFile("/System/UniqueDeviceID", orvo::Data{'\n'});
    EXPECT_EQ(DeviceFacts::uniqueDeviceIdentifier(), std::nullopt);
}

struct RoleCase {
    std::string name;
    orvo::InterfaceRole role;
};

TEST_F(DeviceFactsTest, InterfaceNamesMapOntoThePhonesRoles) {
    // Covers each role through several prefixes: "wlan0" and "wlp2s0" both match "wl", while "lo"
    // and "docker0" match nothing.
    const std::vector<RoleCase> cases = {
        {"en0", orvo::InterfaceRole::primary},    {"eth0", orvo::InterfaceRole::primary},
        {"enp3s0", orvo::InterfaceRole::primary}, {"wlan0", orvo::InterfaceRole::primary},
        {"wlp2s0", orvo::InterfaceRole::primary}, {"ppp0", orvo::InterfaceRole::cellular},
        {"wwan0", orvo::InterfaceRole::cellular}, {"lo", orvo::InterfaceRole::none},
        {"docker0", orvo::InterfaceRole::none},   {"", orvo::InterfaceRole::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceFacts::interfaceRoleOf(c.name), c.role);
    }
}

TEST_F(DeviceFactsTest, InterfacesComeFromTheSystemUnlessATestGivesThem) {
    // Relies on the machine running the test having its IPv4 loopback address up, the one entry
    // that can be expected without knowing the machine's other interfaces.
    const auto system = DeviceFacts::interfaces();
    ASSERT_TRUE(system);
    bool loopback = false;
    for (const auto& entry : *system) {
        loopback = loopback || (entry.family == orvo::InterfaceAddress::Family::ipv4 &&
                                entry.address == "127.0.0.1");
    }
    EXPECT_TRUE(loopback);

    DeviceFacts::setInterfacesForTesting([] {
        return std::optional(std::vector<orvo::InterfaceAddress>{
            {"eth0", orvo::InterfaceAddress::Family::ipv4, "10.1.2.3", -1, {}}});
    });
    // Stops the test unless there is exactly one entry, because front() on an empty vector is
    // undefined. Each interfaces() call runs the source again and returns a new list.
    ASSERT_EQ(DeviceFacts::interfaces()->size(), 1u);
    EXPECT_EQ(DeviceFacts::interfaces()->front().address, "10.1.2.3");
}

}  // namespace
