// DeviceClass: the device-properties service's "DeviceClass" answer.
//
// Read from the device's version file "/System/version.plist" under the device root (the text
// under "DeviceClass"); empty when the file or the key is missing. "Quennet" is the TV set-top
// box. Reads the file on every call; any thread.
#pragma once

#include <string>

inline constexpr const char* kDeviceClassSetTopBox = "Quennet";

std::string deviceClass();
