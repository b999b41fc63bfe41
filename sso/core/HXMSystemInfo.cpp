/*
 * Reads device facts from the platform afresh on each call and turns missing answers into a
 * fallback, an empty text or none. The device identifier is the exception: it is looked up once,
 * then kept in a process-wide record behind its own mutex, so all instances give the same answer.
 * Random bytes come from the platform's secure generator and share nothing with the rest.
 */
#include "sso/core/HXMSystemInfo.h"

#include <cmath>
#include <cstdio>

#include "platform/core/SystemVersion.h"
#include "platform/device/DeviceFacts.h"
#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/security/SecureRandom.h"

namespace {

constexpr double kModernFrameworkThreshold = 993.0;

struct Identifier {
    orvo::Mutex mutex;
    std::optional<std::string> value ORVO_GUARDED_BY(mutex);
};

// The static is initialised once even when several threads call first at the same time.
Identifier& processIdentifier() {
    static auto* identifier = new Identifier();  // never released
    return *identifier;
}

}  // namespace

std::string HXMSystemInfo::IPAddress() {
    const auto interfaces = orvo::DeviceFacts::interfaces();
    std::optional<std::string> primary;
    std::optional<std::string> cellular;
    // A failed interface query counts as an empty list, so the loopback fallback below applies.
    for (const auto& entry : interfaces.value_or(std::vector<orvo::InterfaceAddress>{})) {
        if (entry.family != orvo::InterfaceAddress::Family::ipv4) {
            continue;
        }
        switch (orvo::DeviceFacts::interfaceRoleOf(entry.name)) {
            case orvo::InterfaceRole::primary:
                primary = entry.address;
                break;
            case orvo::InterfaceRole::cellular:
                cellular = entry.address;
                break;
            case orvo::InterfaceRole::none:
                break;
        }
    }
    // With both an "en0" and a "ppp0" entry, the "ppp0" address is returned, whatever their order
    // in the list.
    return cellular.value_or(primary.value_or("127.0.0.1"));
}

std::optional<std::string> HXMSystemInfo::MACAddress() {
    const auto interfaces = orvo::DeviceFacts::interfaces();
    std::optional<std::string> address;
    for (const auto& entry : interfaces.value_or(std::vector<orvo::InterfaceAddress>{})) {
        if (entry.family != orvo::InterfaceAddress::Family::link ||
            entry.hardwareType != orvo::DeviceFacts::kHardwareTypeEthernet) {
            continue;
        }
        std::string text;
        for (std::uint8_t byte : entry.hardwareAddress) {
            // Two digits and the closing zero. The byte 10 gives "0a", so the leading zero is kept
            // and six bytes make twelve digits.
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            text += digits;
        }
        address = text;
    }
    return address;
}

std::string HXMSystemInfo::uniqueDeviceIdentifier() {
    Identifier& identifier = processIdentifier();
    // Held during the lookup too, so threads that ask at the same time wait for one answer instead
    // of each querying the device.
    orvo::MutexLock lock(identifier.mutex);
    if (!identifier.value) {
        auto value = orvo::DeviceFacts::uniqueDeviceIdentifier();
        if (!value) {
            value = orvo::DeviceFacts::vendorIdentifier();
        }
        // When both sources have none, the empty text is stored. It counts as a value, so the
        // lookup is not repeated.
        identifier.value = value.value_or("");
    }
    return *identifier.value;
}

std::string HXMSystemInfo::deviceModel() {
    return orvo::DeviceFacts::model();
}

std::string HXMSystemInfo::systemVersion() {
    const auto version = orvo::SystemVersion::current();
    return version ? version->productVersion : std::string();
}

bool HXMSystemInfo::isRunningOnModernMobileSystem() {
    // Because of the rounding, 993.7 is not enough and 994.0 is.
    return std::floor(orvo::DeviceFacts::frameworkVersion()) > kModernFrameworkThreshold;
}

std::optional<orvo::Data> HXMSystemInfo::randomBytesWithSize(std::uint64_t size) {
    orvo::Data bytes(size);
    // On failure the buffer is dropped, so no caller receives bytes that were not filled with
    // random data.
    if (!orvo::SecureRandom::fill(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

void HXMSystemInfo::resetForTesting() {
    Identifier& identifier = processIdentifier();
    orvo::MutexLock lock(identifier.mutex);
    identifier.value.reset();
}
