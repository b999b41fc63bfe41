/*
 * Passes the extension's reports on to the browser manager and gives the manager the service proxy
 * to call. Each forwarding method takes a strong reference through parent() and calls the manager
 * only after the lock on the pointer is free, so a report that leads back to parent() or
 * setParent() does not meet a held lock.
 */
#include "accessory/bundle/JQSUIRemoteViewController.h"

#include "platform/dispatch/MutexLock.h"

#include "accessory/bundle/KVWiFiUnconfiguredAccessoryBrowserManager.h"
#include "accessory/framework/JQSLogging.h"

std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowserManager> JQSUIRemoteViewController::parent()
    const {
    orvo::MutexLock lock(mutex_);
    // The strong reference keeps the manager alive until the caller's forwarded call returns.
    return parent_.lock();
}

void JQSUIRemoteViewController::setParent(
    const std::shared_ptr<KVWiFiUnconfiguredAccessoryBrowserManager>& parent) {
    orvo::MutexLock lock(mutex_);
    // Stored weakly because the manager owns this controller through remoteViewController_; a
    // strong pointer here would form a cycle.
    parent_ = parent;
}

std::shared_ptr<JQSUIServiceProtocol> JQSUIRemoteViewController::service() const {
    // The cast also gives null when a proxy exists but does not implement JQSUIServiceProtocol.
    return std::dynamic_pointer_cast<JQSUIServiceProtocol>(serviceViewControllerProxy());
}

void JQSUIRemoteViewController::dismissWithStatus(std::int32_t status) {
    if (auto manager = parent()) {
        manager->dismissWithStatus(status);
    }
}

void JQSUIRemoteViewController::updateState(std::int64_t state) {
    if (auto manager = parent()) {
        manager->updateState(state);
    }
}

void JQSUIRemoteViewController::backendDidStartSearchWithError(const std::optional<orvo::Error>&) {
    JQSLogging::log("Manager backendDidStartSearchWithError");
}

void JQSUIRemoteViewController::backendDidStopSearchWithError(const std::optional<orvo::Error>&) {
    JQSLogging::log("Manager backendDidStopSearchWithError");
}

void JQSUIRemoteViewController::backendFoundNewJQSDevices(
    const orvo::Array& found, const std::vector<JQSRemovedEntry>& removed) {
    if (auto manager = parent()) {
        manager->didFindNewUnconfiguredAccessories(found, removed);
    }
}

void JQSUIRemoteViewController::_signalPresentationComplete() {
    if (auto manager = parent()) {
        manager->_signalPresentationComplete();
    }
}

void JQSUIRemoteViewController::wifiDidShutdown() {
    if (auto manager = parent()) {
        manager->wifiDidShutdown();
    }
}
