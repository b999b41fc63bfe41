// BrowserManaging: what an accessory browser asks of the browser manager, and the manager class
// that the accessory bundle hands out as its principal class.
//
// The bundle's principal class is a BrowserManagerClass; its sharedInstance() makes the one
// manager of the process on first use (thread-safe) and returns it, or null when the manager
// cannot be made (its reason is logged), in which case a later call tries again. Browsers never
// link the manager: they reach it only through the class that the bundle gave
// (gKVWiFiUnconfiguredAccessoryBrowserManager). Requests may be made from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "accessory/framework/KVWiFiUnconfiguredAccessory.h"
#include "platform/remoteview/ViewPresenting.h"

class BrowserManaging {
public:
    virtual ~BrowserManaging() = default;

    virtual void startSearchingForUnconfiguredAccessories() = 0;
    virtual void stopSearchingForUnconfiguredAccessories() = 0;
    // The view controller is held weakly.
    virtual void configureAccessory(std::shared_ptr<KVWiFiUnconfiguredAccessory> accessory,
                                    std::shared_ptr<orvo::ViewPresenting> viewController) = 0;
};

struct BrowserManagerClass {
    const char* name;
    std::shared_ptr<BrowserManaging> (*sharedInstance)();
};

// The manager class of the process: null until the first browser loaded the bundle, and for
// good when the bundle or its principal class cannot be found.
extern std::atomic<const BrowserManagerClass*> gKVWiFiUnconfiguredAccessoryBrowserManager;
