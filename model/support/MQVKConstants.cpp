/*
 * Supplies the app's fixed values and picks the single-sign-on id and key for the running
 * environment. Both getters build a settings name from groupSuffix(), look it up in the user
 * defaults and otherwise use the built-in value of the same environment.
 */
#include "model/support/MQVKConstants.h"

#include "platform/core/Bundle.h"
#include "platform/defaults/UserDefaults.h"

namespace {

constexpr const char* kProductionAppKey =
    "aa11bb22cc33dd44ee55ff66aa77bb88cc99dd00ee11ff22aa33bb44cc55dd66";
constexpr const char* kAcceptanceAppKey =
    "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr std::int64_t kProductionAppID = 3464;
constexpr std::int64_t kAcceptanceAppID = 1912;

const char* groupSuffix() {
    return QVKSharedConstants::usesAcceptanceGroup() ? ".acceptance" : ".production";
}

}  // namespace

const orvo::Color& MQVKConstants::tintColor() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. The operands are reals because 151 / 255 in integers would be 0.
    static const orvo::Color tint{151.0 / 255.0, 70.0 / 255.0, 222.0 / 255.0, 1.0};
    return tint;
}

std::int64_t MQVKConstants::currentOrvoLegalVersion() {
    return 5;
}

std::optional<orvo::Url> MQVKConstants::currentOrvoLegalDoc() {
    return orvo::Bundle::main()->urlForResource("KV1124_Velmar_Temp", "rtf");
}

std::string MQVKConstants::JXAuthAppKey() {
    // initialize() runs before the environment is asked for or a setting is read; keep it first in
    // both getters.
    initialize();
    const std::string key = std::string("JXAuthAppKey") + groupSuffix();
    const auto configured = orvo::UserDefaults::standard()->string(key);
    return configured.value_or(usesAcceptanceGroup() ? kAcceptanceAppKey : kProductionAppKey);
}

std::int64_t MQVKConstants::JXAuthAppID() {
    initialize();
    const std::string key = std::string("JXAuthAppID") + groupSuffix();
    const auto configured = orvo::UserDefaults::standard()->object(key);
    // A setting that cannot be read as an integer is ignored in favour of the built-in id.
    if (configured && configured->asInteger()) {
        return *configured->asInteger();
    }
    return usesAcceptanceGroup() ? kAcceptanceAppID : kProductionAppID;
}
