/*
 * Keeps the service proxy and the presentation style behind one mutex. UIExtension stores the
 * proxy when a connection succeeds, and readers get copies.
 */
#include "platform/remoteview/RemoteViewController.h"

#include "platform/dispatch/MutexLock.h"

namespace orvo {

std::shared_ptr<RemoteInterface> RemoteViewController::serviceViewControllerProxy() const {
    orvo::MutexLock lock(mutex_);
    // The copy is made before the lock is released, so the caller's object stays alive even if
    // another proxy is attached meanwhile.
    return serviceProxy_;
}

int RemoteViewController::modalPresentationStyle() const {
    orvo::MutexLock lock(mutex_);
    return modalPresentationStyle_;
}

void RemoteViewController::setModalPresentationStyle(int style) {
    orvo::MutexLock lock(mutex_);
    modalPresentationStyle_ = style;
}

void RemoteViewController::attachServiceProxy(std::shared_ptr<RemoteInterface> proxy) {
    orvo::MutexLock lock(mutex_);
    serviceProxy_ = std::move(proxy);
}

}  // namespace orvo
