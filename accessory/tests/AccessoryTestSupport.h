// Helpers shared by the accessory tests: device dictionaries, a recorder of the accessory
// notifications, a view controller that records presentations and a delegate that records what it
// hears. (A fresh device root for a test is testing/support/DeviceSandbox.h.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accessory/framework/AccessorySet.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryBrowserDelegate.h"
#include "platform/core/Value.h"
#include "platform/dispatch/Mutex.h"
#include "platform/notify/Notification.h"
#include "platform/notify/ObserverToken.h"
#include "platform/remoteview/ViewPresenting.h"

// Makes a complete device dictionary with Nurvik on and Ferrowyn off. Manufacturer and model are
// fixed, so tests tell devices apart by name and MAC address.
orvo::Dictionary device(const std::string& name, const std::string& mac);

// Records every accessory notification posted on the process-wide centre, in order.
class NotificationRecorder {
public:
    struct Entry {
        std::string name;
        orvo::Dictionary userInfo;
    };

    // Starts recording at once. Create it after any setup whose notifications should not count, or
    // call clear() at that point.
    NotificationRecorder();
    std::vector<Entry> entries() const;
    // The names alone, in posting order, for tests that check a sequence and not its contents.
    std::vector<std::string> names() const;
    void clear();

private:
    mutable orvo::Mutex mutex_;
    std::vector<Entry> entries_ ORVO_GUARDED_BY(mutex_);
    // Declared last and so destroyed first: the registrations go before the entries and the mutex
    // that their blocks use.
    std::vector<orvo::ObserverToken> tokens_;
};

// A presenting target without a screen: it counts requests and remembers the last modal style, and
// reports nothing back by itself. The test must signal that the presentation is complete.
class RecordingViewController : public orvo::ViewPresenting {
public:
    using Hook = std::function<void()>;

    void presentViewController(std::shared_ptr<orvo::RemoteViewController> controller,
                               bool animated) override;
    void dismissViewController(bool animated) override;
    // The hook runs inside each later presentation, on the presenting thread; an empty one turns
    // it off.
    void setOnPresent(Hook hook);
    int presentations() const;
    int dismissals() const;
    int lastStyle() const;

private:
    mutable orvo::Mutex mutex_;
    int presentations_ ORVO_GUARDED_BY(mutex_) = 0;
    int dismissals_ ORVO_GUARDED_BY(mutex_) = 0;
    // -1 until a controller has been presented.
    int lastStyle_ ORVO_GUARDED_BY(mutex_) = -1;
    Hook onPresent_ ORVO_GUARDED_BY(mutex_);
};

// Records the calls a browser makes, in order, as texts that a test can compare directly.
class RecordingDelegate : public KVWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    // With false the delegate claims to answer nothing, which shows whether the browser asks
    // before it calls.
    explicit RecordingDelegate(bool answersAll = true) : answersAll_(answersAll) {}

    bool respondsToOperation(Operation) const override { return answersAll_; }
    void accessoryBrowserDidUpdateState(const Browser&, std::int64_t state) override;
    void accessoryBrowserDidFindUnconfiguredAccessories(const Browser&,
                                                        const AccessorySet& found) override;
    void accessoryBrowserDidRemoveUnconfiguredAccessories(const Browser&,
                                                          const AccessorySet& removed) override;
    void accessoryBrowserDidFinishConfiguringAccessory(
        const Browser&, const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
        std::int64_t status) override;

    // "state 2", "found 1", "removed 0", "finished <name> 1"
    std::vector<std::string> calls() const;
    // Also true when no call has arrived, so check calls() as well.
    bool allOnMainThread() const;

private:
    void add(std::string call);

    const bool answersAll_;
    mutable orvo::Mutex mutex_;
    std::vector<std::string> calls_ ORVO_GUARDED_BY(mutex_);
    bool offMain_ ORVO_GUARDED_BY(mutex_) = false;
};
