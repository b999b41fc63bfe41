// JQSUIHostProtocol: what the remote setup interface reports to its host.
//
// JQSUIRemoteViewController adopts it and hands each report to the browser manager. Reports
// arrive on whatever thread the extension makes them on. Removed devices are device dictionaries
// (at least "jqsMACAddress") or accessory objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "accessory/framework/KVWiFiUnconfiguredAccessory.h"
#include "platform/core/Error.h"
#include "platform/core/Value.h"
#include "platform/remoteview/RemoteInterface.h"

inline constexpr const char* kJQSUIHostProtocolName = "JQSUIHostProtocol";

using JQSRemovedEntry =
    std::variant<orvo::Dictionary, std::shared_ptr<KVWiFiUnconfiguredAccessory>>;

class JQSUIHostProtocol : public virtual orvo::RemoteInterface {
public:
    virtual void dismissWithStatus(std::int32_t status) = 0;
    virtual void updateState(std::int64_t state) = 0;
    virtual void backendDidStartSearchWithError(const std::optional<orvo::Error>& error) = 0;
    virtual void backendDidStopSearchWithError(const std::optional<orvo::Error>& error) = 0;
    // backendFoundNewJQSDevices:andRemovedJQSDevices:
    virtual void backendFoundNewJQSDevices(const orvo::Array& found,
                                           const std::vector<JQSRemovedEntry>& removed) = 0;
    virtual void _signalPresentationComplete() = 0;
    virtual void wifiDidShutdown() = 0;
};
