#include "platform/defaults/UserAccounts.h"

#include <cstdlib>

#include "platform/core/DeviceRoot.h"

namespace orvo {
namespace {

constexpr std::string_view kMobileUser = "mobile";

}  // namespace

std::string UserAccounts::currentUserName() {
    return std::string(kMobileUser);
}

std::optional<std::string> UserAccounts::homeDirectory(std::string_view userName) {
    if (userName != kMobileUser) {
        return std::nullopt;
    }
    return DeviceRoot::homePath();
}

std::string UserAccounts::currentHomeDirectory() {
    const char* fixed = std::getenv(kFixedHomeVariable);
    return fixed && *fixed ? std::string(fixed) : DeviceRoot::homePath();
}

}  // namespace orvo
