// orvo::ApplicationRegistry: the platform's records of installed apps and their plug-ins.
//
// appRecord() finds an app by bundle identifier; pluginRecord() a plug-in, with the identifier
// of the app that contains it. Linux has no such registry, so the real form knows no app. A test
// gives records with useFixtureForTesting(); useRealForTesting() removes them. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace orvo {

class ApplicationRegistry {
public:
    enum class Type { user, system, internal };
    struct AppRecord {
        bool hasBundle = true;
        Type type = Type::user;
        std::optional<std::int64_t> storeItemIdentifier;
        std::optional<std::string> vendorIdentifier;  // canonical UUID text
        std::optional<std::string> storeCohort;
        Dictionary entitlements;
    };
    struct PluginRecord {
        std::string containingAppIdentifier;
    };
    struct Records {
        std::map<std::string, AppRecord> apps;
        std::map<std::string, PluginRecord> plugins;
    };

    static std::optional<AppRecord> appRecord(const std::string& bundleIdentifier);
    static std::optional<PluginRecord> pluginRecord(const std::string& bundleIdentifier);

    static void useFixtureForTesting(Records records);
    static void useRealForTesting();
};

}  // namespace orvo
