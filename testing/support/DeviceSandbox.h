// DeviceSandbox: a fresh, empty device root for one test, with the process-wide user defaults,
// locale and clock put back to a known state; everything is undone when it goes away.
#pragma once

#include <filesystem>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Locale.h"
#include "platform/defaults/UserDefaults.h"
#include "testing/support/TemporaryFolder.h"

class DeviceSandbox {
public:
    DeviceSandbox() {
        orvo::DeviceRoot::setForTesting(root_.path().string());
        orvo::UserDefaults::resetForTesting();
        orvo::Locale::setCurrent("en_US", "UTC");
    }
    ~DeviceSandbox() {
        orvo::UserDefaults::resetForTesting();
        orvo::Locale::reset();
        orvo::Clock::useReal();
        orvo::DeviceRoot::setForTesting("");
    }
    DeviceSandbox(const DeviceSandbox&) = delete;
    DeviceSandbox& operator=(const DeviceSandbox&) = delete;

    const std::filesystem::path& root() const { return root_.path(); }

private:
    orvo::testing::TemporaryFolder root_;
};
