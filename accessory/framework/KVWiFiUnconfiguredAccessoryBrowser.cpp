/*
 * Turns process-wide notifications into delegate calls and passes search and configure requests on
 * to the shared manager. The handlers unpack the user info, and those for added and removed
 * accessories filter them by the predicate and update accessories_ under mutex_. Each handler then
 * gives a closure to tellDelegate(), which runs it on the delegate queue. Observers hold the
 * browser weakly, while a queued call holds it strongly until it has run. Configuration results
 * have an observer of their own, registered by the first pending request and dropped when a result
 * arrives.
 */
#include "accessory/framework/KVWiFiUnconfiguredAccessoryBrowser.h"

#include "platform/dispatch/MutexLock.h"

#include "accessory/framework/BrowserProcess.h"
#include "accessory/framework/JQSLogging.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"
#include "platform/notify/NotificationCenter.h"

using Browser = KVWiFiUnconfiguredAccessoryBrowser;
using Operation = KVWiFiUnconfiguredAccessoryBrowserDelegateOperation;

namespace {

const orvo::Value* infoValue(const orvo::Notification& notification, const char* key) {
    const auto found = notification.userInfo.find(key);
    return found != notification.userInfo.end() ? &found->second : nullptr;
}

// A missing key and a value that is not an integer both read as 0, so handlers cannot tell them
// from a reported 0.
std::int64_t infoInteger(const orvo::Notification& notification, const char* key) {
    const auto* value = infoValue(notification, key);
    return value != nullptr ? value->asInteger().value_or(0) : 0;
}

}  // namespace

// The debug switch is read once here, so a later change in the defaults affects only browsers made
// afterwards.
Browser::KVWiFiUnconfiguredAccessoryBrowser(std::shared_ptr<orvo::Queue> queue)
    : debug_(JQSLogging::isEnabled()),
      delegateQueue_(queue ? std::move(queue) : orvo::Queue::main()) {}

// Observers cannot be registered in the constructor, because weak_from_this() is empty until a
// shared_ptr owns the browser. loadOnce() must run before observeAlways(), which needs the
// background notification name that it finds.
std::shared_ptr<Browser> Browser::initWithDelegate(const std::shared_ptr<Delegate>& delegate,
                                                   std::shared_ptr<orvo::Queue> queue) {
    std::shared_ptr<Browser> browser(new Browser(std::move(queue)));
    browser->setDelegate(delegate);
    BrowserProcess::loadOnce(browser->debug_);
    browser->observeAlways();
    return browser;
}

Browser::~KVWiFiUnconfiguredAccessoryBrowser() {
    {
        // The weak pointers in the observer closures have already expired by now, so a
        // notification that arrives during destruction does not reach a handler.
        orvo::MutexLock lock(mutex_);
        observers_.clear();
        finishedObserver_ = orvo::ObserverToken();
    }
    BrowserProcess::closeUserInterfaceLibraryOnce();
}

orvo::ObserverToken Browser::observe(const char* name,
                                     void (Browser::*handler)(const orvo::Notification&)) {
    std::weak_ptr<Browser> weak = weak_from_this();
    return orvo::NotificationCenter::defaultCenter()->addObserver(
        name, nullptr, nullptr, [weak, handler](const orvo::Notification& notification) {
            // The locked pointer keeps the browser alive for the whole handler, which
            // tellDelegate() relies on when it calls shared_from_this(). If every other owner lets
            // go meanwhile, the browser is destroyed on this thread when the handler returns.
            if (auto browser = weak.lock()) {
                ((*browser).*handler)(notification);
            }
        });
}

void Browser::observeAlways() {
    // Tokens are gathered locally and moved into observers_ at the end, so mutex_ is not held
    // while these observers are registered.
    std::vector<orvo::ObserverToken> tokens;
    tokens.push_back(observe(KVWiFiUnconfiguredAccessoryBrowserDidUpdateState,
                             &Browser::handleBrowserDidUpdateState));
    tokens.push_back(
        observe(KVWiFiUnconfiguredAccessoriesAdded, &Browser::handleNewAccessoriesNotification));
    tokens.push_back(observe(KVWiFiUnconfiguredAccessoriesRemoved,
                             &Browser::handleRemovedAccessoriesNotification));
    tokens.push_back(observe(KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet,
                             &Browser::handlePurgeAccessoriesSetNotification));
    const auto background = didEnterBackgroundNotificationName();
    if (debug_) {
        JQSLogging::log("### %@", background ? *background : "(null)");
    }
    // Without a name the observer would receive every notification of the process.
    if (background) {
        std::weak_ptr<Browser> weak = weak_from_this();
        tokens.push_back(orvo::NotificationCenter::defaultCenter()->addObserver(
            *background, nullptr, nullptr, [weak](const orvo::Notification&) {
                if (auto browser = weak.lock()) {
                    // Every browser registers this observer, so with two live browsers one
                    // background notification asks the shared manager to stop twice.
                    browser->stopSearchingForUnconfiguredAccessories();
                }
            }));
    }
    orvo::MutexLock lock(mutex_);
    observers_ = std::move(tokens);
}

std::optional<std::string> Browser::didEnterBackgroundNotificationName() {
    return BrowserProcess::didEnterBackgroundNotificationName();
}

void Browser::startSearchingForUnconfiguredAccessoriesMatchingPredicate(Predicate predicate) {
    // The predicate is set before the manager is asked to search, so whatever that search reports
    // is already judged by the new one. An empty predicate lets every accessory pass.
    setAccessorySearchPredicate(std::move(predicate));
    if (debug_) {
        JQSLogging::log("JQS: Browser: startSearchingForAccessories");
    }
    // Without a manager the request is dropped here and the delegate hears nothing of it.
    if (auto manager = BrowserProcess::sharedManager()) {
        manager->startSearchingForUnconfiguredAccessories();
    }
}

void Browser::stopSearchingForUnconfiguredAccessories() {
    if (debug_) {
        JQSLogging::log("JQS: Browser: stopSearchingForAccessories");
    }
    if (auto manager = BrowserProcess::sharedManager()) {
        manager->stopSearchingForUnconfiguredAccessories();
    }
}

void Browser::configureAccessory(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                                 const std::shared_ptr<orvo::ViewPresenting>& viewController) {
    {
        orvo::MutexLock lock(mutex_);
        // The count is tested before it is raised, so only the first pending request registers the
        // observer: three requests before a result leave one observer and a count of 3. This
        // happens before the manager is called, so that a result posted at once is not missed.
        if (finishedRegistrations_++ == 0) {
            finishedObserver_ =
                observe(KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory,
                        &Browser::handleBrowserFinishedConfiguring);
        }
    }
    if (debug_) {
        JQSLogging::log("JQS: Browser: configureAccessory: %@",
                        accessory ? accessory->description() : "(null)");
    }
    if (auto manager = BrowserProcess::sharedManager()) {
        manager->configureAccessory(accessory, viewController);
    }
}

AccessorySet Browser::filtered(const AccessorySet& accessories) const {
    // This is a copy, so the predicate runs without mutex_ and may itself call this browser's
    // accessors. Members of the set must not be null, since the predicate receives a reference.
    const auto predicate = accessorySearchPredicate();
    if (!predicate) {
        return accessories;
    }
    AccessorySet passing;
    for (const auto& accessory : accessories) {
        if (predicate(*accessory)) {
            passing.insert(accessory);
        }
    }
    return passing;
}

// Queues one delegate call, provided that the delegate is alive and implements the operation.
// Queue and delegate are copied under mutex_ and used after it is released, so
// respondsToOperation() may call back into the browser without deadlock.
void Browser::tellDelegate(Operation operation,
                           std::function<void(Delegate&, const std::shared_ptr<Browser>&)> call) {
    std::shared_ptr<orvo::Queue> queue;
    std::weak_ptr<Delegate> weakDelegate;
    {
        orvo::MutexLock lock(mutex_);
        queue = delegateQueue_;
        weakDelegate = delegate_;
    }
    const auto delegate = weakDelegate.lock();
    if (!delegate || !delegate->respondsToOperation(operation)) {
        return;
    }
    // The delegate is looked up again when the block runs, because it may have gone since the
    // check above; the block does not keep it alive. It stays bound to the delegate and queue of
    // this moment, so a later setDelegate() does not redirect a call that is already queued.
    queue->async([self = shared_from_this(), weakDelegate, call = std::move(call)] {
        if (auto current = weakDelegate.lock()) {
            call(*current, self);
        }
    });
}

void Browser::handleNewAccessoriesNotification(const orvo::Notification& notification) {
    const auto found =
        accessorySetFromValue(infoValue(notification, KVWiFiUnconfiguredAccessoriesSet));
    if (debug_) {
        JQSLogging::log("JQS: Browser: _handleNewAccessoriesNotification: %@",
                        describeAccessorySet(found));
    }
    auto passing = filtered(found);
    {
        orvo::MutexLock lock(mutex_);
        // The set compares addresses, so an accessory announced twice is stored once. The delegate
        // is still told of everything that passed, including members already held. Storing comes
        // first, so the delegate call is queued only after unconfiguredAccessories() includes
        // them.
        accessories_.insert(passing.begin(), passing.end());
    }
    if (passing.empty()) {
        return;
    }
    tellDelegate(Operation::didFindUnconfiguredAccessories,
                 [passing](Delegate& delegate, const std::shared_ptr<Browser>& browser) {
                     delegate.accessoryBrowserDidFindUnconfiguredAccessories(browser, passing);
                 });
}

void Browser::handleRemovedAccessoriesNotification(const orvo::Notification& notification) {
    const auto removed =
        accessorySetFromValue(infoValue(notification, KVWiFiUnconfiguredAccessoriesSet));
    if (debug_) {
        JQSLogging::log("JQS: Browser: _handleRemovedAccessoriesNotification: %@",
                        describeAccessorySet(removed));
    }
    auto passing = filtered(removed);
    {
        orvo::MutexLock lock(mutex_);
        for (const auto& accessory : passing) {
            // Erasing by address works because a reference resolves to the same object for as long
            // as accessories_ holds it. An accessory that was not held is still reported as
            // removed if it passes the predicate.
            accessories_.erase(accessory);
        }
    }
    if (passing.empty()) {
        return;
    }
    tellDelegate(Operation::didRemoveUnconfiguredAccessories,
                 [passing](Delegate& delegate, const std::shared_ptr<Browser>& browser) {
                     delegate.accessoryBrowserDidRemoveUnconfiguredAccessories(browser, passing);
                 });
}

void Browser::handlePurgeAccessoriesSetNotification(const orvo::Notification&) {
    AccessorySet purged;
    {
        orvo::MutexLock lock(mutex_);
        purged = accessories_;
    }
    if (debug_) {
        JQSLogging::log("JQS: Browser: _handlePurgeAccessoriesSetNotification. Purging: %@",
                        describeAccessorySet(purged));
    }
    // Unlike the added and removed handlers, this one applies no predicate and tells the delegate
    // even when the set is empty. The closure owns a copy, so clearing accessories_ below does not
    // change what is reported.
    tellDelegate(Operation::didRemoveUnconfiguredAccessories,
                 [purged](Delegate& delegate, const std::shared_ptr<Browser>& browser) {
                     delegate.accessoryBrowserDidRemoveUnconfiguredAccessories(browser, purged);
                 });
    orvo::MutexLock lock(mutex_);
    accessories_.clear();
}

void Browser::handleBrowserDidUpdateState(const orvo::Notification& notification) {
    const auto state =
        infoInteger(notification, KVWiFiUnconfiguredAccessoryNotificationBrowserState);
    if (debug_) {
        JQSLogging::log("JQS: Browser: _handleBrowserDidUpdateState: %d", state);
    }
    tellDelegate(Operation::didUpdateState,
                 [state](Delegate& delegate, const std::shared_ptr<Browser>& browser) {
                     delegate.accessoryBrowserDidUpdateState(browser, state);
                 });
}

void Browser::handleBrowserFinishedConfiguring(const orvo::Notification& notification) {
    if (debug_) {
        JQSLogging::log("JQS: Browser: _handleBrowserFinishedConfiguring: %@",
                        orvo::Value(notification.userInfo).description());
    }
    int registrations = 0;
    {
        orvo::MutexLock lock(mutex_);
        // Count and observer are reset under one lock, so a configure request made afterwards
        // starts from 0 and registers a new observer. With a count of 3 the delegate gets three
        // calls, and a second result that finds 0 leads to none.
        registrations = std::exchange(finishedRegistrations_, 0);
        finishedObserver_ = orvo::ObserverToken();
    }
    const auto result =
        infoInteger(notification, KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus);
    // The accessory is null when the notification carries no usable reference; the delegate is
    // still called, so it must accept null.
    const auto accessory = KVWiFiUnconfiguredAccessory::fromReferenceValue(
        infoValue(notification, KVWiFiUnconfiguredAccessoryConfigured));
    // Each configure request of this browser registered once, so each hears the result.
    for (int i = 0; i < registrations; ++i) {
        tellDelegate(
            Operation::didFinishConfiguringAccessory,
            [accessory, result](Delegate& delegate, const std::shared_ptr<Browser>& browser) {
                delegate.accessoryBrowserDidFinishConfiguringAccessory(browser, accessory, result);
            });
    }
}

// The browser holds its delegate weakly, so this returns null once the delegate's owners have let
// go, even if setDelegate() was never called again.
std::shared_ptr<Browser::Delegate> Browser::delegate() const {
    orvo::MutexLock lock(mutex_);
    return delegate_.lock();
}

void Browser::setDelegate(const std::shared_ptr<Delegate>& delegate) {
    orvo::MutexLock lock(mutex_);
    delegate_ = delegate;
}

// Returns a snapshot: later notifications do not change it, and it keeps its accessories alive for
// as long as the caller holds it.
AccessorySet Browser::unconfiguredAccessories() const {
    orvo::MutexLock lock(mutex_);
    return accessories_;
}

std::shared_ptr<orvo::Queue> Browser::delegateQueue() const {
    orvo::MutexLock lock(mutex_);
    return delegateQueue_;
}

// Null selects the main queue, so delegateQueue_ is never set to null from a null argument. Calls
// already queued stay on the earlier queue.
void Browser::setDelegateQueue(std::shared_ptr<orvo::Queue> queue) {
    orvo::MutexLock lock(mutex_);
    delegateQueue_ = queue ? std::move(queue) : orvo::Queue::main();
}

Browser::Predicate Browser::accessorySearchPredicate() const {
    orvo::MutexLock lock(mutex_);
    return predicate_;
}

// The new predicate applies to later notifications; accessories already held are not filtered
// again.
void Browser::setAccessorySearchPredicate(Predicate predicate) {
    orvo::MutexLock lock(mutex_);
    predicate_ = std::move(predicate);
}
