// KVWiFiUnconfiguredAccessoryBrowserManager: the accessory bundle's principal class, one per
// process, which drives the remote setup interface for every browser.
//
// sharedInstance() makes the manager once (thread-safe): it opens the extension
// JQSExtensionIdentifier and connects its remote view controller (setup()). When the extension
// cannot be found the reason is logged ("Unable to load JQS UI extension: <description>"), no
// manager is kept and null is returned, so that a later call tries again.
//
// Requests of the browsers go to the extension from one serial work queue
// ("com.tolvane.JQS.workQueue"), which is parked (WorkQueueGate) from creation until the
// connection handler runs, after each accepted configuration until the extension signals that
// its screen is presented, and at each interruption. A connection frees every park outstanding,
// so an interruption never leaves the queue parked for ever. Start and stop test the state on the
// caller's thread; presenting the remote view controller, dismissing it and cancelling a
// configuration run on the main queue. Every use of the remote view controller checks that one
// is connected: after a failed connection requests reach nothing, and a configuration request
// ends at once with result 2.
//
// Announcements go to the process-wide notification centre with the manager as sender, on the
// thread that caused them (KVWiFiUnconfiguredAccessoryNames.h). Accessories in user info are
// references (AccessorySet.h). Threads: every member may be called from any thread; the fields
// are guarded by one lock, never held while calling out, and sets are handed out as snapshots.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessory/bundle/JQSUIHostProtocol.h"
#include "accessory/bundle/JQSUIRemoteViewController.h"
#include "accessory/bundle/WorkQueueGate.h"
#include "accessory/framework/AccessorySet.h"
#include "accessory/framework/BrowserManaging.h"
#include "platform/core/Result.h"
#include "platform/remoteview/UIExtension.h"
#include "platform/remoteview/ViewPresenting.h"

extern const char* const JQSExtensionIdentifier;  // "com.tolvane.Kestova.JQSUI"
extern const char* const kWorkQueueLabel;         // "com.tolvane.JQS.workQueue"

// Configuration statuses that the extension reports.
extern const std::int64_t kErrorNone;          // 0
extern const std::int64_t kErrorBadState;      // -6709
extern const std::int64_t kErrorUserCanceled;  // -6723
extern const std::int64_t kErrorUnexpected;    // -6736

class KVWiFiUnconfiguredAccessoryBrowserManager
    : public BrowserManaging,
      public std::enable_shared_from_this<KVWiFiUnconfiguredAccessoryBrowserManager> {
public:
    using Manager = KVWiFiUnconfiguredAccessoryBrowserManager;

    static std::shared_ptr<Manager> sharedInstance();
    static const BrowserManagerClass& managerClass();

    ~KVWiFiUnconfiguredAccessoryBrowserManager() override;
    KVWiFiUnconfiguredAccessoryBrowserManager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    void startSearchingForUnconfiguredAccessories() override;
    void stopSearchingForUnconfiguredAccessories() override;
    void configureAccessory(std::shared_ptr<KVWiFiUnconfiguredAccessory> accessory,
                            std::shared_ptr<orvo::ViewPresenting> viewController) override;
    void cancelActiveConfiguration();

    // didFindNewUnconfiguredAccessories:andRemovedUnconfiguredAccessories:
    void didFindNewUnconfiguredAccessories(const orvo::Array& found,
                                           const std::vector<JQSRemovedEntry>& removed);
    void updateState(std::int64_t state);
    void purgeAccessoriesSet();
    void dismissWithStatus(std::int32_t status);
    void _signalPresentationComplete();
    void wifiDidShutdown();
    orvo::Status setup();

    bool isConfiguring() const;
    std::int64_t currentBrowserState() const;
    // Nothing until the first difference was applied.
    std::optional<AccessorySet> unconfiguredAccessories() const;
    std::shared_ptr<KVWiFiUnconfiguredAccessory> accessoryBeingConfigured() const;
    std::shared_ptr<orvo::UIExtension> extension() const;
    std::shared_ptr<JQSUIRemoteViewController> remoteViewController() const;
    std::shared_ptr<orvo::ViewPresenting> targetViewController() const;
    std::optional<std::string> currentRequestIdentifier() const;
    const std::shared_ptr<orvo::Queue>& workQueue() const { return gate_.queue(); }
    long outstandingParks() const { return gate_.outstanding(); }

private:
    KVWiFiUnconfiguredAccessoryBrowserManager();

    void installHandlers(const std::shared_ptr<orvo::UIExtension>& extension);
    void connected(std::optional<std::string> request,
                   std::shared_ptr<orvo::RemoteViewController> hostSide);
    void requestEnded();
    void interrupted();
    void configureOnWorkQueue(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                              const std::shared_ptr<orvo::ViewPresenting>& viewController);
    void finishConfiguration(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                             std::int64_t result);
    // The connected service, or null with nothing sent (logged with the debug flag).
    std::shared_ptr<JQSUIServiceProtocol> connectedService(const char* request) const;
    void sendOnWorkQueue(const char* request, void (JQSUIServiceProtocol::*operation)());
    void post(const char* name, orvo::Dictionary userInfo = {});

    const bool debug_;
    WorkQueueGate gate_;

    mutable orvo::Mutex mutex_;
    bool isConfiguring_ ORVO_GUARDED_BY(mutex_) = false;
    std::int64_t currentBrowserState_ ORVO_GUARDED_BY(mutex_) = 0;
    std::optional<AccessorySet> accessories_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<KVWiFiUnconfiguredAccessory> accessoryBeingConfigured_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<orvo::UIExtension> extension_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<JQSUIRemoteViewController> remoteViewController_ ORVO_GUARDED_BY(mutex_);
    std::weak_ptr<orvo::ViewPresenting> targetViewController_ ORVO_GUARDED_BY(mutex_);
    std::optional<std::string> currentRequestIdentifier_ ORVO_GUARDED_BY(mutex_);
};
