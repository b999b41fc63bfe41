// orvo::SystemVersion: the operating system's product version and build strings.
//
// Read from the device's version file "<device root>/System/version.plist" (a property-list
// dictionary with the texts "productVersion" and "build"); a device without that file takes the
// host's /etc/os-release (VERSION_ID as the product version, BUILD_ID or else VERSION_ID as the
// build). Empty when neither can be read. Reads the files on every call; thread-safe.
#pragma once

#include <optional>
#include <string>

namespace orvo {

struct SystemVersion {
    std::string productVersion;
    std::string build;

    static std::optional<SystemVersion> current();
};

}  // namespace orvo
