// HXMSystemInfo: the device facts of the single-sign-on library, from orvo::DeviceFacts.
//
// IPAddress(): the IPv4 address of the cellular interface (Linux "ppp*", "wwan*"), else of the
// primary one ("en*", "eth*", "wl*"), a later entry of the same role winning; else "127.0.0.1".
// MACAddress(): the hardware address of the last Ethernet link entry, as lower-case hex digits
// without separators; none without one. uniqueDeviceIdentifier(): the device-properties answer,
// else the vendor identifier, kept once per process for all instances. The system counts as
// modern when the base framework's version, rounded down, is above 993.
//
// Stateless apart from the process-wide identifier (guarded by a lock). Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/Value.h"
#include "sso/core/HXMSystemInfoProtocol.h"

class HXMSystemInfo : public HXMSystemInfoProtocol {
public:
    std::optional<std::string> MACAddress() override;
    std::string IPAddress() override;
    std::string uniqueDeviceIdentifier() override;
    std::string deviceModel() override;
    std::string systemVersion() override;
    bool isRunningOnModernMobileSystem() override;
    std::optional<orvo::Data> randomBytesWithSize(std::uint64_t size);

    // Forgets the process-wide identifier.
    static void resetForTesting();
};
