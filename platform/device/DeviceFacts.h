// orvo::DeviceFacts: what the device says about itself: its network interface addresses, the
// identifiers it keeps, its model and the version of its base framework.
//
// Interfaces come from getifaddrs(): one entry per address, in the system's order, with the
// interface name, the family, the address (dotted decimal for IPv4) and, for link-layer entries
// (AF_PACKET), the hardware type (ARPHRD_*) and the hardware address bytes. A test replaces the
// list with setInterfacesForTesting(). The phone's interface names are mapped onto Linux's by
// role (interfaceRoleOf): "en0", "eth*", "en*" and "wl*" are the primary (Wi-Fi or wired)
// interface; "ppp0", "ppp*" and "wwan*" the cellular one; anything else has no role.
//
// Identifiers, under the device root:
// - uniqueDeviceIdentifier(): the device-properties answer, the text of "/System/UniqueDeviceID"
//   (trimmed); none when that file is absent or empty;
// - vendorIdentifier(): a UUID made on first use and kept in
//   "/var/mobile/Library/Identifiers/vendor" (file 0600, folder 0700); the same text on every
//   later call and in every later process of the same device.
// Model and framework version come from the version file "/System/version.plist" (keys
// "model" and "frameworkVersion"); without them the model is the kernel's name (uname) and the
// framework version kFrameworkVersion.
//
// Threads: every member may be called from any thread; the vendor identifier is made once under
// a lock. Nothing throws; failures read as none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"

namespace orvo {

struct InterfaceAddress {
    enum class Family { ipv4, ipv6, link, other };

    std::string name;
    Family family = Family::other;
    std::string address;    // dotted decimal for IPv4, text form for IPv6, empty otherwise
    int hardwareType = -1;  // link entries: the ARPHRD_* type (1 is Ethernet)
    Data hardwareAddress;   // link entries
};

enum class InterfaceRole { none, primary, cellular };

class DeviceFacts {
public:
    static constexpr int kHardwareTypeEthernet = 1;
    static constexpr double kFrameworkVersion = 1953.0;

    using InterfaceSource = std::function<std::optional<std::vector<InterfaceAddress>>()>;

    // None when the list cannot be obtained.
    static std::optional<std::vector<InterfaceAddress>> interfaces();
    static InterfaceRole interfaceRoleOf(std::string_view name);

    static std::optional<std::string> uniqueDeviceIdentifier();
    static std::optional<std::string> vendorIdentifier();
    static std::string model();
    static double frameworkVersion();

    // Replaces getifaddrs() until called again with an empty source.
    static void setInterfacesForTesting(InterfaceSource source);
};

}  // namespace orvo
