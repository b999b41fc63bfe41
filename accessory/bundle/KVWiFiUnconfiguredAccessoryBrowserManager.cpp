/*
 * Keeps one connection to the setup extension, turns browser requests into calls on it and turns
 * its reports into notifications. setup() finds the extension and starts connecting; connected()
 * stores the outcome and opens the gate, after which waiting requests run and look up the service.
 * interrupted() closes the gate, clears the connection and queues setup() again. A configuration
 * goes from configureOnWorkQueue() through _signalPresentationComplete(), which lets the queue
 * move on, to dismissWithStatus(), which announces the result.
 */
#include "accessory/bundle/KVWiFiUnconfiguredAccessoryBrowserManager.h"

#include "platform/dispatch/Mutex.h"
#include "platform/dispatch/MutexLock.h"

#include "accessory/framework/JQSLogging.h"
#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"
#include "platform/core/StringFormat.h"
#include "platform/notify/NotificationCenter.h"

const char* const JQSExtensionIdentifier = "com.tolvane.Kestova.JQSUI";
const char* const kWorkQueueLabel = "com.tolvane.JQS.workQueue";

const std::int64_t kErrorNone = 0;
const std::int64_t kErrorBadState = -6709;
const std::int64_t kErrorUserCanceled = -6723;
const std::int64_t kErrorUnexpected = -6736;

using Manager = KVWiFiUnconfiguredAccessoryBrowserManager;

namespace {

constexpr const char* kSetupExceptionName = "Unable to load JQS UI extension";

orvo::Mutex instanceMutex;
std::shared_ptr<Manager> instance ORVO_GUARDED_BY(instanceMutex);

std::shared_ptr<BrowserManaging> sharedInstanceForBrowsers() {
    return Manager::sharedInstance();
}

// Needs static storage, because the bundle's entry function hands out its address.
const BrowserManagerClass kManagerClass{"KVWiFiUnconfiguredAccessoryBrowserManager",
                                        &sharedInstanceForBrowsers};

// Prefers the text under the localized description key and falls back to the error's own
// description when that entry is absent or is not text.
std::string localizedDescription(const orvo::Error& error) {
    const auto found = error.userInfo.find(orvo::kLocalizedDescriptionKey);
    if (found != error.userInfo.end() && found->second.isText()) {
        return *found->second.text();
    }
    return error.description();
}

// Runs `block` on the main queue: at once on the main thread, else queued.
void onMain(std::function<void()> block) {
    if (orvo::Queue::main()->isCurrent()) {
        block();
    } else {
        orvo::Queue::main()->async(std::move(block));
    }
}

}  // namespace

Manager::KVWiFiUnconfiguredAccessoryBrowserManager()
    : debug_(JQSLogging::isEnabled()), gate_(kWorkQueueLabel) {
    // This is the first block on the serial queue, so requests made before the connection handler
    // runs wait behind it instead of finding no service.
    gate_.park();
}

Manager::~KVWiFiUnconfiguredAccessoryBrowserManager() = default;

const BrowserManagerClass& Manager::managerClass() {
    return kManagerClass;
}

std::shared_ptr<Manager> Manager::sharedInstance() {
    // Held through setup() as well, so two first callers cannot each build a manager and open the
    // extension.
    orvo::MutexLock lock(instanceMutex);
    if (instance) {
        return instance;
    }
    // The constructor is private, so make_shared cannot reach it. The shared_ptr must exist before
    // setup() runs, because setup() calls weak_from_this(), which gives an empty pointer on an
    // object without an owner.
    std::shared_ptr<Manager> made(new Manager());
    if (auto status = made->setup(); !status) {
        JQSLogging::log("JQS: BrowserManager: ERROR: %@", localizedDescription(status.error()));
        // The unfinished manager is destroyed on return; its gate then signals the park made in
        // the constructor, so the waiting block ends.
        return nullptr;
    }
    instance = std::move(made);
    return instance;
}

orvo::Status Manager::setup() {
    auto found = orvo::UIExtension::withIdentifier(JQSExtensionIdentifier);
    if (!found) {
        const auto& error = found.error();
        if (debug_) {
            JQSLogging::log("JQS: BrowserManager: setup method called, error value returned: %@",
                            error);
        }
        // Keeps the domain and code and puts the exception name before the reason, so a reason of
        // "not found" becomes "Unable to load JQS UI extension: not found".
        return orvo::Error{error.domain, error.code,
                           orvo::Dictionary{{orvo::kLocalizedDescriptionKey,
                                             orvo::formatString("%@: %@", kSetupExceptionName,
                                                                localizedDescription(error))},
                                            {"NSExceptionName", kSetupExceptionName}}};
    }
    auto extension = *found;
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: setup method called, error value returned: %@",
                        "(null)");
    }
    // Installed before the connection starts, so that an early completion, cancellation or
    // interruption already has a handler.
    installHandlers(extension);
    bool connect = false;
    {
        orvo::MutexLock lock(mutex_);
        extension_ = extension;
        // A stored request identifier means a request is still open and no second view controller
        // is asked for. interrupted() clears it, which is what makes the repeated setup() connect
        // again.
        connect = !currentRequestIdentifier_;
    }
    if (connect) {
        std::weak_ptr<Manager> weak = weak_from_this();
        extension->instantiateViewController(
            orvo::Array{orvo::Value(orvo::Dictionary{})},
            std::make_shared<JQSUIRemoteViewController>(),
            [weak](std::optional<std::string> request,
                   std::shared_ptr<orvo::RemoteViewController> hostSide,
                   std::optional<orvo::Error>) {
                // The manager owns the extension, so the blocks given to it hold the manager
                // weakly to avoid a cycle. If the manager is gone, the connection result is
                // dropped.
                if (auto manager = weak.lock()) {
                    manager->connected(std::move(request), std::move(hostSide));
                }
            });
    }
    // Success means that the extension was found. The connection's outcome comes later, through
    // connected().
    return orvo::Status::success();
}

void Manager::installHandlers(const std::shared_ptr<orvo::UIExtension>& extension) {
    std::weak_ptr<Manager> weak = weak_from_this();
    // Copied so that the handlers can log even after the manager is gone.
    const bool debug = debug_;
    extension->setRequestCompletionBlock(
        [weak, debug](const std::string&, const orvo::Array& items) {
            if (debug) {
                JQSLogging::log("JQS: BrowserManager: Extension completed request, items: %@",
                                orvo::Value(items));
            }
            if (auto manager = weak.lock()) {
                manager->requestEnded();
            }
        });
    extension->setRequestCancellationBlock(
        [weak, debug](const std::string&, const orvo::Error& error) {
            if (debug) {
                JQSLogging::log("JQS: BrowserManager: Extension cancelled request, error: %@",
                                localizedDescription(error));
            }
            if (auto manager = weak.lock()) {
                manager->requestEnded();
            }
        });
    extension->setRequestInterruptionBlock([weak](const std::string&) {
        if (auto manager = weak.lock()) {
            manager->interrupted();
        }
    });
}

void Manager::connected(std::optional<std::string> request,
                        std::shared_ptr<orvo::RemoteViewController> hostSide) {
    auto remote = std::dynamic_pointer_cast<JQSUIRemoteViewController>(hostSide);
    if (remote) {
        // Set before the controller is published below, so a request that picks it up cannot cause
        // a report while the parent is still empty.
        remote->setParent(shared_from_this());
    }
    {
        orvo::MutexLock lock(mutex_);
        // After a failed connection the cast gives null, and that null is stored;
        // connectedService() then returns null for each request the gate lets through.
        remoteViewController_ = remote;
        currentRequestIdentifier_ = std::move(request);
    }
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: JQSUI setup complete");
    }
    // A failed connection releases the queue too; requests then find no remote view controller.
    gate_.releaseAll();
}

// Runs for completion and cancellation alike. extension_ stays in place; requests that run
// afterwards find no service, so a start or stop is dropped and a configuration finishes with the
// unexpected code.
void Manager::requestEnded() {
    orvo::MutexLock lock(mutex_);
    remoteViewController_.reset();
    currentRequestIdentifier_.reset();
}

void Manager::interrupted() {
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: JQSUI Interrupted, attempting setup again.");
    }
    // Parked before the fields are cleared, so that requests queued from here on wait for the next
    // connection.
    gate_.park();
    std::int64_t state = 0;
    {
        orvo::MutexLock lock(mutex_);
        currentRequestIdentifier_.reset();
        extension_.reset();
        remoteViewController_.reset();
        // Must be read before updateState() below overwrites it with the stopped state; otherwise
        // a running configuration would go unnoticed and its browser would get no result.
        state = currentBrowserState_;
    }
    purgeAccessoriesSet();
    // A strong reference, so the manager lives until both main queue blocks have run.
    auto self = shared_from_this();
    if (state == KVWiFiUnconfiguredAccessoryBrowserStateConfiguring) {
        // Status 2 matches neither success nor user cancellation, so dismissWithStatus() takes
        // down the screen and reports the unexpected code. It is queued ahead of the new setup().
        orvo::Queue::main()->async([self] { self->dismissWithStatus(2); });
    }
    updateState(KVWiFiUnconfiguredAccessoryBrowserStateStopped);
    orvo::Queue::main()->async([self] {
        if (auto status = self->setup(); !status) {
            JQSLogging::log("JQS: BrowserManager: ERROR: %@", localizedDescription(status.error()));
        }
    });
}

std::shared_ptr<JQSUIServiceProtocol> Manager::connectedService(const char* request) const {
    const auto remote = remoteViewController();
    auto service = remote ? remote->service() : nullptr;
    if (!service && debug_) {
        JQSLogging::log("JQS: BrowserManager: %@: no remote view controller", request);
    }
    return service;
}

// Shared path of start and stop. The service is looked up when the block runs, not when it is
// queued, so a request that waited out an interruption uses the new connection. The block keeps
// the raw request pointer, so callers must pass a string that outlives it, such as a literal.
void Manager::sendOnWorkQueue(const char* request, void (JQSUIServiceProtocol::*operation)()) {
    std::weak_ptr<Manager> weak = weak_from_this();
    workQueue()->async([weak, request, operation] {
        if (auto manager = weak.lock()) {
            if (auto service = manager->connectedService(request)) {
                ((*service).*operation)();
            }
        }
    });
}

void Manager::startSearchingForUnconfiguredAccessories() {
    // Compares with the last state that updateState() stored. Two quick calls made before the
    // extension reports the searching state are therefore both sent.
    if (currentBrowserState() == KVWiFiUnconfiguredAccessoryBrowserStateSearching) {
        return;
    }
    sendOnWorkQueue("backendStartSearch", &JQSUIServiceProtocol::backendStartSearch);
}

void Manager::stopSearchingForUnconfiguredAccessories() {
    if (currentBrowserState() == KVWiFiUnconfiguredAccessoryBrowserStateStopped) {
        return;
    }
    sendOnWorkQueue("backendStopSearch", &JQSUIServiceProtocol::backendStopSearch);
}

void Manager::cancelActiveConfiguration() {
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: cancelActiveConfiguration");
    }
    std::weak_ptr<Manager> weak = weak_from_this();
    // Goes around the work queue, which is parked between an accepted configuration and its
    // presentation; a cancellation queued there would wait for the screen it is meant to stop.
    orvo::Queue::main()->async([weak] {
        if (auto manager = weak.lock()) {
            if (auto service = manager->connectedService("cancelActiveConfiguration")) {
                service->cancelActiveConfiguration();
            }
        }
    });
}

void Manager::configureAccessory(std::shared_ptr<KVWiFiUnconfiguredAccessory> accessory,
                                 std::shared_ptr<orvo::ViewPresenting> viewController) {
    std::weak_ptr<Manager> weak = weak_from_this();
    // A waiting request does not keep the presenter alive. If it is gone when the block runs, the
    // configuration still goes to the extension but nothing is presented.
    std::weak_ptr<orvo::ViewPresenting> weakTarget = viewController;
    workQueue()->async([weak, accessory = std::move(accessory), weakTarget] {
        if (auto manager = weak.lock()) {
            manager->configureOnWorkQueue(accessory, weakTarget.lock());
        }
    });
}

void Manager::configureOnWorkQueue(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                                   const std::shared_ptr<orvo::ViewPresenting>& viewController) {
    {
        orvo::MutexLock lock(mutex_);
        // The flag is tested here and set in a later lock scope. No second configuration can slip
        // in between, because only this method sets it and it runs on the serial work queue.
        if (isConfiguring_) {
            return;  // dropped: the running configuration's result reaches every browser
        }
    }
    const auto remote = remoteViewController();
    const auto service = connectedService("configureAccessory");
    if (!service) {
        // isConfiguring_ is not yet set and no park was made, so there is no state to undo.
        finishConfiguration(accessory, KVWiFiUnconfiguredAccessoryErrorUnexpectedCode);
        return;
    }
    {
        orvo::MutexLock lock(mutex_);
        // Recorded before the extension is called, because a dismissal may arrive on another
        // thread at once and reads these fields.
        isConfiguring_ = true;
        accessoryBeingConfigured_ = accessory;
        targetViewController_ = viewController;
    }
    // The park lands behind the block now running, so it holds back later requests and not this
    // one.
    gate_.park();
    service->backendConfigureSprocaneAssistantWithTargetMACAddress(
        accessory && accessory->macAddress() ? *accessory->macAddress() : std::string());
    remote->setModalPresentationStyle(orvo::kModalPresentationFormSheet);
    // Blocks the work queue until the main queue has run the presentation. The main thread must
    // therefore never wait synchronously for the work queue, or both would stop.
    orvo::Queue::main()->sync([viewController, remote] {
        if (viewController) {
            viewController->presentViewController(remote, true);
        }
    });
}

// Applies one difference to accessories_ under a single lock, so a snapshot never shows half of
// it, and collects what to announce in two local sets.
void Manager::didFindNewUnconfiguredAccessories(const orvo::Array& found,
                                                const std::vector<JQSRemovedEntry>& removed) {
    AccessorySet added;
    AccessorySet gone;
    {
        orvo::MutexLock lock(mutex_);
        // Even an empty difference creates the set, so unconfiguredAccessories() then returns an
        // empty set instead of nothing.
        if (!accessories_) {
            accessories_.emplace();
        }
        // Removals come first, so a device named in both lists ends up in the set as a newly built
        // accessory and is announced as removed, then as added.
        for (const auto& entry : removed) {
            if (const auto* accessory = std::get_if<1>(&entry)) {
                accessories_->erase(*accessory);
                // Added to the announcement even if accessories_ did not hold it.
                gone.insert(*accessory);
                continue;
            }
            const auto& device = std::get<0>(entry);
            // A temporary accessory reads the address from the dictionary, so both sides of the
            // comparison come from the same accessor.
            const auto mac = KVWiFiUnconfiguredAccessory(device).macAddress();
            // Goes on after a match, since more than one stored accessory may have the same
            // address. erase() returns the next valid iterator, so only the other branch advances.
            for (auto it = accessories_->begin(); it != accessories_->end();) {
                if ((*it)->macAddress() == mac) {
                    gone.insert(*it);
                    it = accessories_->erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& device : found) {
            // Entries that are not dictionaries are skipped.
            if (const auto* dictionary = device.dictionary()) {
                auto accessory =
                    KVWiFiUnconfiguredAccessory::initWithSprocaneAssistantJQSDevice(*dictionary);
                accessories_->insert(accessory);
                // Happens whether or not the insertion above took place, so a device found again
                // is announced again.
                added.insert(std::move(accessory));
            }
        }
    }
    // Posted after the lock is released, because an observer may call back into the manager. Two
    // found devices and no removed ones give a single post, the added one.
    if (!gone.empty()) {
        post(KVWiFiUnconfiguredAccessoriesRemoved,
             {{KVWiFiUnconfiguredAccessoriesSet, accessorySetToValue(gone)}});
    }
    if (!added.empty()) {
        post(KVWiFiUnconfiguredAccessoriesAdded,
             {{KVWiFiUnconfiguredAccessoriesSet, accessorySetToValue(added)}});
    }
}

void Manager::updateState(std::int64_t state) {
    {
        orvo::MutexLock lock(mutex_);
        // Stored before posting, so an observer that asks currentBrowserState() gets at least this
        // update. A report of an unchanged state is posted too.
        currentBrowserState_ = state;
    }
    post(KVWiFiUnconfiguredAccessoryBrowserDidUpdateState,
         {{KVWiFiUnconfiguredAccessoryNotificationBrowserState, orvo::Value(state)}});
}

// Only tells the observers; accessories_ is not touched here.
void Manager::purgeAccessoriesSet() {
    post(KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet);
}

void Manager::dismissWithStatus(std::int32_t status) {
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: dismissWithStatus method called, status: %d", status);
    }
    std::shared_ptr<KVWiFiUnconfiguredAccessory> accessory;
    std::shared_ptr<orvo::ViewPresenting> target;
    {
        orvo::MutexLock lock(mutex_);
        // Cleared first, so a configuration requested by an observer of the result is not dropped
        // as a second one.
        isConfiguring_ = false;
        accessory = accessoryBeingConfigured_;
        target = targetViewController_.lock();
    }
    if (target) {
        // The block holds the presenter strongly, so it survives until the main queue gets to it.
        onMain([target] { target->dismissViewController(true); });
    }
    // Default for every status not matched below: 0 gives success and -6723 gives user cancelled,
    // while -6709, -6736 and 2 all stay unexpected.
    std::int64_t result = KVWiFiUnconfiguredAccessoryErrorUnexpectedCode;
    if (status == kErrorNone) {
        result = KVWiFiUnconfiguredAccessoryConfigurationSucceeded;
        if (accessory) {
            // A configured accessory no longer belongs among the unconfigured ones, so it takes
            // the normal removal path; observers hear of the removal before the result.
            didFindNewUnconfiguredAccessories({}, {JQSRemovedEntry(accessory)});
        }
    } else if (status == kErrorUserCanceled) {
        result = KVWiFiUnconfiguredAccessoryErrorUserCanceledCode;
    }
    finishConfiguration(accessory, result);
    orvo::MutexLock lock(mutex_);
    // The lock was free during the announcement, so a new configuration may have stored its own
    // accessory by now; only the one just finished is cleared.
    if (accessoryBeingConfigured_ == accessory) {
        accessoryBeingConfigured_.reset();
    }
}

// Common end of a dismissed configuration and of one that found no service. It takes the accessory
// as an argument because in the second case accessoryBeingConfigured_ was never set.
void Manager::finishConfiguration(const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
                                  std::int64_t result) {
    orvo::Dictionary info{
        {KVWiFiUnconfiguredAccessoryBrowserConfigurationStatus, orvo::Value(result)}};
    // A second dismissal has no accessory: the key is left out.
    if (accessory) {
        info[KVWiFiUnconfiguredAccessoryConfigured] =
            KVWiFiUnconfiguredAccessory::referenceValue(accessory);
    }
    post(KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory, std::move(info));
}

void Manager::_signalPresentationComplete() {
    if (debug_) {
        JQSLogging::log("JQS: BrowserManager: _signalPresentationComplete method called");
    }
    // Answers the park made in configureOnWorkQueue(), so requests queued since then can run.
    gate_.releaseOne();
}

void Manager::wifiDidShutdown() {
    // Read once, so both tests see the same state. A search is stopped through the work queue and
    // a configuration is cancelled through the main queue; other states need nothing.
    const auto state = currentBrowserState();
    if (state == KVWiFiUnconfiguredAccessoryBrowserStateSearching) {
        stopSearchingForUnconfiguredAccessories();
    } else if (state == KVWiFiUnconfiguredAccessoryBrowserStateConfiguring) {
        cancelActiveConfiguration();
    }
}

void Manager::post(const char* name, orvo::Dictionary userInfo) {
    // shared_from_this() throws when no shared_ptr owns the manager, so this must not be reached
    // from the constructor or destructor.
    orvo::NotificationCenter::defaultCenter()->post(name, shared_from_this(), std::move(userInfo));
}

bool Manager::isConfiguring() const {
    orvo::MutexLock lock(mutex_);
    return isConfiguring_;
}

std::int64_t Manager::currentBrowserState() const {
    orvo::MutexLock lock(mutex_);
    return currentBrowserState_;
}

std::optional<AccessorySet> Manager::unconfiguredAccessories() const {
    orvo::MutexLock lock(mutex_);
    // The set is copied under the lock, but its pointers refer to the same accessory objects as
    // the manager's own set.
    return accessories_;
}

std::shared_ptr<KVWiFiUnconfiguredAccessory> Manager::accessoryBeingConfigured() const {
    orvo::MutexLock lock(mutex_);
    return accessoryBeingConfigured_;
}

std::shared_ptr<orvo::UIExtension> Manager::extension() const {
    orvo::MutexLock lock(mutex_);
    return extension_;
}

std::shared_ptr<JQSUIRemoteViewController> Manager::remoteViewController() const {
    orvo::MutexLock lock(mutex_);
    return remoteViewController_;
}

std::shared_ptr<orvo::ViewPresenting> Manager::targetViewController() const {
    orvo::MutexLock lock(mutex_);
    // Null once the presenter has been destroyed, even if a configuration is still running.
    return targetViewController_.lock();
}

std::optional<std::string> Manager::currentRequestIdentifier() const {
    orvo::MutexLock lock(mutex_);
    return currentRequestIdentifier_;
}
