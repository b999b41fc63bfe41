#include "platform/remoteview/RemoteViewController.h"

namespace orvo {

std::shared_ptr<RemoteInterface> RemoteViewController::serviceViewControllerProxy() const {
    std::lock_guard lock(mutex_);
    return serviceProxy_;
}

int RemoteViewController::modalPresentationStyle() const {
    std::lock_guard lock(mutex_);
    return modalPresentationStyle_;
}

void RemoteViewController::setModalPresentationStyle(int style) {
    std::lock_guard lock(mutex_);
    modalPresentationStyle_ = style;
}

void RemoteViewController::attachServiceProxy(std::shared_ptr<RemoteInterface> proxy) {
    std::lock_guard lock(mutex_);
    serviceProxy_ = std::move(proxy);
}

}  // namespace orvo
