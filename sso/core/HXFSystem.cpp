/*
 * Turns the product version text into one comparable number and looks up process names.
 * HXFSystemVersion answers from the cache if it can, otherwise it fetches the dictionary, packs
 * the text and stores the result.
 */
#include "sso/core/HXFSystem.h"

#include <atomic>
#include <fstream>
#include <string_view>

#include "platform/core/StringFormat.h"
#include "platform/core/SystemVersion.h"
#include "platform/core/TextValues.h"
#include "sso/core/HXFLog.h"

namespace {

// Zero doubles as "not yet known", so no separate flag is needed.
std::atomic<std::uint32_t> gSystemVersion{0};

// The leading integer of each of the first three "."-separated parts (missing parts count 0).
std::uint32_t versionNumber(std::string_view version) {
    std::uint32_t number = 0;
    for (int part = 0; part < 3; ++part) {
        const auto dot = version.find('.');
        const std::int64_t value = orvo::textIntegerValue(version.substr(0, dot));
        // Each part takes eight bits, and the mask stops a larger one from spilling into its
        // neighbour: "16.4.1" gives 16 << 16 | 4 << 8 | 1 = 1049601.
        number = number << 8 | (static_cast<std::uint32_t>(value) & 0xFF);
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    return number;
}

}  // namespace

std::uint32_t HXFSystemVersion() {
    if (const std::uint32_t cached = gSystemVersion.load(); cached != 0) {
        return cached;
    }
    // Threads arriving before the store may each compute the number. A missing dictionary has
    // already been logged by the callee.
    const auto dictionary = HXFCopySystemVersionDictionary();
    if (!dictionary) {
        return 0;
    }
    const auto it = dictionary->find(kHXFSystemVersionProductVersionKey);
    if (it == dictionary->end() || !it->second.isText()) {
        HXF_LOG_ERROR(
            "Failed to get system version. SystemVersion.plist doesn't contain ProductVersion.");
        return 0;
    }
    const std::uint32_t number = versionNumber(*it->second.text());
    gSystemVersion.store(number);
    return number;
}

std::optional<orvo::Dictionary> HXFCopySystemVersionDictionary() {
    const auto version = orvo::SystemVersion::current();
    if (!version) {
        HXF_LOG_ERROR("Failed to read the system version property list.");
        return std::nullopt;
    }
    orvo::Dictionary dictionary;
    // An empty version is left out, so HXFSystemVersion finds no entry, logs the error and returns
    // 0.
    if (!version->productVersion.empty()) {
        dictionary.emplace(kHXFSystemVersionProductVersionKey, version->productVersion);
    }
    return dictionary;
}

std::optional<std::string> HXFCopyProcessNameForPID(pid_t pid) {
    std::ifstream comm(orvo::formatString("/proc/%d/comm", static_cast<int>(pid)));
    std::string name;
    // A file that cannot be opened and one without any content both fail here; getline also strips
    // the trailing newline.
    if (!std::getline(comm, name)) {
        return std::nullopt;
    }
    return name;
}

void HXFSystemVersionResetForTesting() {
    gSystemVersion.store(0);
}
