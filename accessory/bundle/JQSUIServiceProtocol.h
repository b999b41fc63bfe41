// JQSUIServiceProtocol: what the browser manager asks of the remote setup interface.
//
// The extension's side of the remote view connection adopts it; the manager calls it through
// the remote view controller's service proxy, from its work queue (cancellation from the main
// queue). Every operation is required; none answers.
#pragma once

#include <string>

#include "platform/remoteview/RemoteInterface.h"

inline constexpr const char* kJQSUIServiceProtocolName = "JQSUIServiceProtocol";

class JQSUIServiceProtocol : public virtual orvo::RemoteInterface {
public:
    virtual void backendStartSearch() = 0;
    virtual void backendStopSearch() = 0;
    virtual void cancelActiveConfiguration() = 0;
    virtual void backendConfigureSprocaneAssistantWithTargetMACAddress(
        const std::string& macAddress) = 0;
};
