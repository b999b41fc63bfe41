#include "fsstats/DeviceClass.h"

#include "platform/core/DeviceRoot.h"
#include "platform/core/Files.h"
#include "platform/core/PropertyList.h"

// Turns each failure, including a file that does not parse or a value that is not text, into the
// same empty string, so callers cannot tell them apart.
std::string deviceClass() {
    const auto bytes = orvo::Files::read(orvo::DeviceRoot::path("/System/version.plist"));
    if (!bytes) {
        return {};
    }
    const auto version = orvo::PropertyList::parse(*bytes);
    const auto* value = version ? version->find("DeviceClass") : nullptr;
    return value != nullptr && value->isText() ? *value->text() : std::string();
}
