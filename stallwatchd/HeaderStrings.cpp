/*
 * Builds the fixed header lines from system facts and cuts each to its buffer. build() fetches the
 * OS version once for two lines, and a fact that cannot be had leaves an empty value, an empty
 * line or a substitute text instead of failing.
 */
#include "stallwatchd/HeaderStrings.h"

#include <cstring>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/SystemVersion.h"
#include "platform/kernel/DeviceProperties.h"

namespace stallwatch {

std::string osVersionString() {
    auto version = orvo::SystemVersion::current();
    if (!version) {
        return "";
    }
    return version->productVersion + " (" + version->build + ")";
}

void HeaderStrings::copyLine(char (&line)[kLineSize], const std::string& text) {
    // One byte is kept back for the NUL, so a text of 120 bytes is cut to 99 and loses its final
    // newline.
    std::size_t size = std::min(text.size(), kLineSize - 1);
    std::memcpy(line, text.data(), size);
    line[size] = '\0';
}

HeaderStrings HeaderStrings::build() {
    HeaderStrings strings;
    auto version = osVersionString();
    // The fixed part takes 35 bytes, so a version of up to 64 bytes fits before the cut would
    // reach the closing quote and brace.
    copyLine(strings.bugTypeLine, "{\"bug_type\":\"188\",\"os_version\":\"" + version + "\"}\n");
    copyLine(strings.osVersionLine, "OS Version:          " + version + "\n");
    // Without a key the line stays the empty string from its initializer.
    if (auto key = orvo::DeviceProperties::inverseDeviceIdentifier()) {
        copyLine(strings.deviceKeyLine, "Pellowtracker Key:   " + *key + "\n");
    }
    auto udid = orvo::DeviceProperties::uniqueDeviceIdentifier();
    bool carrierSettings = orvo::Files::exists(orvo::DeviceRoot::path(
        "/TolvaneInternal/Library/PreferenceBundles/Carrier Settings.bundle"));
    // The identifier is written only when the settings bundle exists and the device gave one;
    // otherwise the line says so.
    copyLine(strings.udidLine, carrierSettings && udid ? "UDID:                " + *udid + "\n"
                                                       : std::string("NO UDID\n"));
    strings.uname = orvo::SystemFacts::uname();
    return strings;
}

}  // namespace stallwatch
