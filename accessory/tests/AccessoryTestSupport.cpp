/*
 * Implements the recorders behind the accessory tests. Each one turns what it hears into an
 * ordered list or a counter under its own lock, and hands out copies, so a test can read while
 * notifications or delegate calls still arrive. The delegate writes its calls as short texts,
 * which lets a test compare a whole sequence at once.
 */
#include "accessory/tests/AccessoryTestSupport.h"

#include "accessory/framework/KVWiFiUnconfiguredAccessoryNames.h"
#include "platform/dispatch/MutexLock.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/NotificationCenter.h"

// The SSID is derived from the name: Kettle gives Kettle-setup. Two devices with the same name
// therefore differ only by MAC address.
orvo::Dictionary device(const std::string& name, const std::string& mac) {
    return orvo::Dictionary{{"jqsFriendlyName", name},
                            {"jqsSSID", name + "-setup"},
                            {"jqsManufacturerName", "Tolvane"},
                            {"jqsModelName", "K1"},
                            {"jqsMACAddress", mac},
                            {"jqsSupportsNurvik", true},
                            {"jqsSupportsFerrowyn", false}};
}

NotificationRecorder::NotificationRecorder() {
    for (const char* name :
         {KVWiFiUnconfiguredAccessoryBrowserDidUpdateState, KVWiFiUnconfiguredAccessoriesAdded,
          KVWiFiUnconfiguredAccessoriesRemoved,
          KVWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet,
          KVWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory}) {
        // The block keeps a bare pointer to the recorder, so the recorder must stay at its address
        // for as long as the tokens are registered.
        tokens_.push_back(orvo::NotificationCenter::defaultCenter()->addObserver(
            name, nullptr, nullptr, [this](const orvo::Notification& notification) {
                orvo::MutexLock lock(mutex_);
                entries_.push_back({notification.name, notification.userInfo});
            }));
    }
}

std::vector<NotificationRecorder::Entry> NotificationRecorder::entries() const {
    orvo::MutexLock lock(mutex_);
    return entries_;
}

std::vector<std::string> NotificationRecorder::names() const {
    std::vector<std::string> names;
    // Goes through entries(), which takes the lock and returns a copy; taking the lock here as
    // well would lock it twice.
    for (const auto& entry : entries()) {
        names.push_back(entry.name);
    }
    return names;
}

void NotificationRecorder::clear() {
    orvo::MutexLock lock(mutex_);
    entries_.clear();
}

void RecordingViewController::presentViewController(
    std::shared_ptr<orvo::RemoteViewController> controller, bool) {
    Hook hook;
    {
        orvo::MutexLock lock(mutex_);
        ++presentations_;
        // A missing controller is recorded as style -1, the same value as before any presentation.
        lastStyle_ = controller ? controller->modalPresentationStyle() : -1;
        hook = onPresent_;
    }
    // Runs after the lock is released, on a copy of the hook, so that the hook may read the
    // counters or replace itself without blocking on the mutex.
    if (hook) {
        hook();
    }
}

void RecordingViewController::dismissViewController(bool) {
    orvo::MutexLock lock(mutex_);
    ++dismissals_;
}

void RecordingViewController::setOnPresent(Hook hook) {
    orvo::MutexLock lock(mutex_);
    onPresent_ = std::move(hook);
}

int RecordingViewController::presentations() const {
    orvo::MutexLock lock(mutex_);
    return presentations_;
}

int RecordingViewController::dismissals() const {
    orvo::MutexLock lock(mutex_);
    return dismissals_;
}

int RecordingViewController::lastStyle() const {
    orvo::MutexLock lock(mutex_);
    return lastStyle_;
}

void RecordingDelegate::add(std::string call) {
    orvo::MutexLock lock(mutex_);
    calls_.push_back(std::move(call));
    // Sticky: one call off the main queue marks the whole recording, even if later calls arrive on
    // it.
    offMain_ = offMain_ || !orvo::Queue::main()->isCurrent();
}

void RecordingDelegate::accessoryBrowserDidUpdateState(const Browser&, std::int64_t state) {
    add("state " + std::to_string(state));
}

void RecordingDelegate::accessoryBrowserDidFindUnconfiguredAccessories(const Browser&,
                                                                       const AccessorySet& found) {
    add("found " + std::to_string(found.size()));
}

void RecordingDelegate::accessoryBrowserDidRemoveUnconfiguredAccessories(
    const Browser&, const AccessorySet& removed) {
    add("removed " + std::to_string(removed.size()));
}

void RecordingDelegate::accessoryBrowserDidFinishConfiguringAccessory(
    const Browser&, const std::shared_ptr<KVWiFiUnconfiguredAccessory>& accessory,
    std::int64_t status) {
    // A missing accessory and an accessory without a name both read as (none), for example
    // "finished (none) 2".
    add("finished " + (accessory && accessory->name() ? *accessory->name() : "(none)") + " " +
        std::to_string(status));
}

std::vector<std::string> RecordingDelegate::calls() const {
    orvo::MutexLock lock(mutex_);
    return calls_;
}

bool RecordingDelegate::allOnMainThread() const {
    orvo::MutexLock lock(mutex_);
    return !offMain_;
}
