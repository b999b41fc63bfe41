// KVWiFiUnconfiguredAccessoryBrowserDelegate: how a browser tells the app what it found.
//
// The browser sends an operation only when respondsToOperation() says the delegate answers it
// (none by default); an app's delegate overrides the operations it answers and says so. Every
// call runs on the browser's delegate queue, never on the thread that caused it. The browser
// holds its delegate weakly.
#pragma once

#include <cstdint>
#include <memory>

#include "accessory/framework/AccessorySet.h"

class KVWiFiUnconfiguredAccessoryBrowser;

enum class KVWiFiUnconfiguredAccessoryBrowserDelegateOperation {
    didUpdateState,
    didFindUnconfiguredAccessories,
    didRemoveUnconfiguredAccessories,
    didFinishConfiguringAccessory,
};

class KVWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    using Browser = std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowser>;
    using Operation = KVWiFiUnconfiguredAccessoryBrowserDelegateOperation;

    virtual ~KVWiFiUnconfiguredAccessoryBrowserDelegate() = default;

    virtual bool respondsToOperation(Operation) const { return false; }

    // accessoryBrowser:didUpdateState: (1 stopped, 2 searching, 3 configuring)
    virtual void accessoryBrowserDidUpdateState(const Browser&, std::int64_t) {}
    // accessoryBrowser:didFindUnconfiguredAccessories:
    virtual void accessoryBrowserDidFindUnconfiguredAccessories(const Browser&,
                                                                const AccessorySet&) {}
    // accessoryBrowser:didRemoveUnconfiguredAccessories:
    virtual void accessoryBrowserDidRemoveUnconfiguredAccessories(const Browser&,
                                                                  const AccessorySet&) {}
    // accessoryBrowser:didFinishConfiguringAccessory:withStatus: (0, 1 or 2)
    virtual void accessoryBrowserDidFinishConfiguringAccessory(
        const Browser&, const std::shared_ptr<KVWiFiUnconfiguredAccessory>&, std::int64_t) {}
};
