// KVWiFiUnconfiguredAccessoryBrowser: what an app creates to find unconfigured Wi-Fi accessories
// and to have one configured.
//
// The browser does no searching itself: requests go to the browser manager of the process (the
// accessory bundle's principal class, loaded by the first browser; BrowserProcess). From its
// creation to its destruction the browser observes the manager's notifications on the
// process-wide centre, keeps the accessories that pass its search predicate, and reports changes
// to its delegate. A browser whose process has no manager does nothing on requests.
//
// Threads: requests and accessors may be called from any thread. Notification handlers run on
// the posting thread; every delegate call is queued on the delegate queue (the main queue when
// none is given) and reads the weak delegate again when it runs. The fields are guarded by one
// lock; unconfiguredAccessories() hands out a snapshot.
//
// Ownership: made by initWithDelegate() and held by std::shared_ptr; the delegate is held
// weakly, the queue and the predicate strongly. Destruction removes every observer.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessory/framework/AccessorySet.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryBrowserDelegate.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"
#include "platform/remoteview/ViewPresenting.h"

class KVWiFiUnconfiguredAccessoryBrowser
    : public std::enable_shared_from_this<KVWiFiUnconfiguredAccessoryBrowser> {
public:
    using Delegate = KVWiFiUnconfiguredAccessoryBrowserDelegate;
    using Predicate = std::function<bool(const KVWiFiUnconfiguredAccessory&)>;

    static std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowser> initWithDelegate(
        const std::shared_ptr<Delegate>& delegate, std::shared_ptr<orvo::Queue> queue);
    ~KVWiFiUnconfiguredAccessoryBrowser();
    KVWiFiUnconfiguredAccessoryBrowser(const KVWiFiUnconfiguredAccessoryBrowser&) = delete;
    KVWiFiUnconfiguredAccessoryBrowser& operator=(const KVWiFiUnconfiguredAccessoryBrowser&) =
        delete;

    void startSearchingForUnconfiguredAccessoriesMatchingPredicate(Predicate predicate);
    void stopSearchingForUnconfiguredAccessories();
    // configureAccessory:withConfigurationUIOnViewController:
    void configureAccessory(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                            const std::shared_ptr<orvo::ViewPresenting>& viewController);

    std::shared_ptr<Delegate> delegate() const;
    void setDelegate(const std::shared_ptr<Delegate>& delegate);
    AccessorySet unconfiguredAccessories() const;
    std::shared_ptr<orvo::Queue> delegateQueue() const;
    void setDelegateQueue(std::shared_ptr<orvo::Queue> queue);
    Predicate accessorySearchPredicate() const;
    void setAccessorySearchPredicate(Predicate predicate);

    static std::optional<std::string> didEnterBackgroundNotificationName();

private:
    explicit KVWiFiUnconfiguredAccessoryBrowser(std::shared_ptr<orvo::Queue> queue);

    void observeAlways();
    orvo::ObserverToken observe(
        const char* name,
        void (KVWiFiUnconfiguredAccessoryBrowser::*handler)(const orvo::Notification&));

    void handleNewAccessoriesNotification(const orvo::Notification& notification);
    void handleRemovedAccessoriesNotification(const orvo::Notification& notification);
    void handlePurgeAccessoriesSetNotification(const orvo::Notification& notification);
    void handleBrowserDidUpdateState(const orvo::Notification& notification);
    void handleBrowserFinishedConfiguring(const orvo::Notification& notification);

    AccessorySet filtered(const AccessorySet& accessories) const;
    // Queues `call` on the delegate queue when the delegate exists and answers `operation`.
    void tellDelegate(
        Delegate::Operation operation,
        std::function<void(Delegate&, const std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowser>&)>
            call);

    const bool debug_;

    mutable orvo::Mutex mutex_;
    std::weak_ptr<Delegate> delegate_ ORVO_GUARDED_BY(mutex_);
    AccessorySet accessories_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<orvo::Queue> delegateQueue_ ORVO_GUARDED_BY(mutex_);
    Predicate predicate_ ORVO_GUARDED_BY(mutex_);
    std::vector<orvo::ObserverToken> observers_ ORVO_GUARDED_BY(mutex_);
    orvo::ObserverToken finishedObserver_ ORVO_GUARDED_BY(mutex_);
    int finishedRegistrations_ ORVO_GUARDED_BY(mutex_) =
        0;  // configure requests waiting for the finished notification
};
