/*
 * Checks how device paths are mapped below a host folder and where that folder comes from. A root
 * set for testing wins over ORVO_ROOT, which wins over XDG_DATA_HOME, which wins over HOME. The
 * tests start with these variables cleared, and a change to them shows in the next call.
 */
#include "platform/core/DeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "testing/support/ClearedEnvironment.h"

namespace orvo {
namespace {

// Clears the variables the root is read from and puts the process's values back afterwards.
class DeviceRootTest : public ::testing::Test {
protected:
    // Runs before environment_ is destroyed, so the override is gone by the time the variables
    // come back.
    ~DeviceRootTest() override { DeviceRoot::setForTesting(""); }

private:
    orvo::testing::ClearedEnvironment environment_{"ORVO_ROOT", "XDG_DATA_HOME", "HOME"};
};

TEST_F(DeviceRootTest, RootComesFromEnvironmentInOrder) {
    setenv("HOME", "/home/user", 1);
    EXPECT_EQ(DeviceRoot::root(), "/home/user/.local/share/orvo");
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(DeviceRoot::root(), "/xdg/data/orvo");
    // ORVO_ROOT is taken as the root itself, without an added orvo folder, and loses its trailing
    // slash.
    setenv("ORVO_ROOT", "/srv/device/", 1);
    EXPECT_EQ(DeviceRoot::root(), "/srv/device");
}

TEST_F(DeviceRootTest, MapsDevicePathsUnderRoot) {
    setenv("ORVO_ROOT", "/srv/device", 1);
    EXPECT_EQ(DeviceRoot::path("/var/mobile/Library/Logs/x.log"),
              "/srv/device/var/mobile/Library/Logs/x.log");
    // A leading slash makes no difference.
    EXPECT_EQ(DeviceRoot::path("var/tmp"), "/srv/device/var/tmp");
    EXPECT_EQ(DeviceRoot::homePath(), "/srv/device/var/mobile");
    EXPECT_EQ(DeviceRoot::libraryPath(), "/srv/device/var/mobile/Library");
    EXPECT_EQ(DeviceRoot::applicationSupportPath(),
              "/srv/device/var/mobile/Library/Application Support");
}

TEST_F(DeviceRootTest, TestingRootWinsUntilCleared) {
    setenv("ORVO_ROOT", "/srv/device", 1);
    DeviceRoot::setForTesting("/tmp/test-root");
    EXPECT_EQ(DeviceRoot::path("/Library/Logs"), "/tmp/test-root/Library/Logs");
    DeviceRoot::setForTesting("");
    EXPECT_EQ(DeviceRoot::root(), "/srv/device");
}

}  // namespace
}  // namespace orvo
