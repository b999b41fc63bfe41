#include "platform/defaults/UserAccounts.h"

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
    return DeviceRoot::homePath();
}

}  // namespace orvo
