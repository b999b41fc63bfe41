// DeviceSandbox: a fresh, empty device root for one test, with the process-wide user defaults,
// locale and clock put back to a known state; everything is undone when it goes away.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/DeviceRoot.h"
#include "platform/core/Locale.h"
#include "platform/defaults/UserDefaults.h"

class DeviceSandbox {
public:
    DeviceSandbox() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvo-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        orvo::DeviceRoot::setForTesting(root_.string());
        orvo::UserDefaults::resetForTesting();
        orvo::Locale::setCurrent("en_US", "UTC");
    }
    ~DeviceSandbox() {
        orvo::UserDefaults::resetForTesting();
        orvo::Locale::reset();
        orvo::Clock::useReal();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    DeviceSandbox(const DeviceSandbox&) = delete;
    DeviceSandbox& operator=(const DeviceSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};
