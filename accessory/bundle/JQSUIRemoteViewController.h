// JQSUIRemoteViewController: the host side of the remote setup interface's view controller.
//
// It speaks JQSUIServiceProtocol to the extension (service()) and answers JQSUIHostProtocol by
// handing every report to its parent, the browser manager, held weakly: reports that arrive
// after the manager is gone are dropped. The two start and stop replies are only logged.
// Threads: reports may arrive on any thread and are handed on on that thread.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <memory>
#include <string>

#include "accessory/bundle/JQSUIHostProtocol.h"
#include "accessory/bundle/JQSUIServiceProtocol.h"
#include "platform/remoteview/RemoteViewController.h"

class KVWiFiUnconfiguredAccessoryBrowserManager;

class JQSUIRemoteViewController : public orvo::RemoteViewController, public JQSUIHostProtocol {
public:
    static std::string serviceViewControllerInterface() { return kJQSUIServiceProtocolName; }
    static std::string exportedInterface() { return kJQSUIHostProtocolName; }

    std::string serviceInterfaceName() const override { return serviceViewControllerInterface(); }
    std::string exportedInterfaceName() const override { return exportedInterface(); }

    std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowserManager> parent() const;
    void setParent(const std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowserManager>& parent);

    // The service side's proxy; null when not connected.
    std::shared_ptr<JQSUIServiceProtocol> service() const;

    void dismissWithStatus(std::int32_t status) override;
    void updateState(std::int64_t state) override;
    void backendDidStartSearchWithError(const std::optional<orvo::Error>& error) override;
    void backendDidStopSearchWithError(const std::optional<orvo::Error>& error) override;
    void backendFoundNewJQSDevices(const orvo::Array& found,
                                   const std::vector<JQSRemovedEntry>& removed) override;
    void _signalPresentationComplete() override;
    void wifiDidShutdown() override;

private:
    mutable orvo::Mutex mutex_;
    std::weak_ptr<KVWiFiUnconfiguredAccessoryBrowserManager> parent_ ORVO_GUARDED_BY(mutex_);
};
