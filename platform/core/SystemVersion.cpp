/*
 * Finds the operating system's version by trying two sources in order: the device's property list,
 * then the host's os-release file. A source gives both strings or nothing, so a result never mixes
 * the two. Nothing is kept between calls, so a later call sees changed files.
 */
#include "platform/core/SystemVersion.h"

#include <fstream>
#include <map>

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"

namespace orvo {
namespace {

// A file that can't be read or parsed, or lacks either text, counts as no version at all, which
// sends current() on to the host.
std::optional<SystemVersion> fromDeviceFile() {
    const auto bytes = Files::read(DeviceRoot::path("/System/version.plist"));
    if (!bytes) {
        return std::nullopt;
    }
    const auto plist = PropertyList::parse(*bytes);
    const Value* product = plist ? plist->find("productVersion") : nullptr;
    const Value* build = plist ? plist->find("build") : nullptr;
    if (!product || !build || !product->text() || !build->text()) {
        return std::nullopt;
    }
    return SystemVersion{*product->text(), *build->text()};
}

// KEY=value and KEY="value" lines of an os-release file.
std::map<std::string, std::string> osReleaseFields(const char* path) {
    std::map<std::string, std::string> fields;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.starts_with('#')) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // The size test keeps a lone quote character from serving as both its own opening and
        // closing quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // A key that appears twice keeps its last value.
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

std::optional<SystemVersion> fromHost() {
    auto fields = osReleaseFields("/etc/os-release");
    const auto version = fields.find("VERSION_ID");
    // An empty VERSION_ID counts as missing.
    if (version == fields.end() || version->second.empty()) {
        return std::nullopt;
    }
    const auto build = fields.find("BUILD_ID");
    return SystemVersion{version->second, build != fields.end() && !build->second.empty()
                                              ? build->second
                                              : version->second};
}

}  // namespace

std::optional<SystemVersion> SystemVersion::current() {
    if (auto version = fromDeviceFile()) {
        return version;
    }
    return fromHost();
}

}  // namespace orvo
