/*
 * Lets a single ending of a request through. Completing, cancelling and interrupting each call
 * end() first and go on only if it returned true; the winner then passes the identifier to the
 * extension, if that still exists.
 */
#include "platform/remoteview/ExtensionRequest.h"

#include "platform/dispatch/MutexLock.h"

#include "platform/remoteview/UIExtension.h"

namespace orvo {

ExtensionRequest::ExtensionRequest(std::string identifier, std::weak_ptr<UIExtension> extension)
    : identifier_(std::move(identifier)), extension_(std::move(extension)) {}

bool ExtensionRequest::isEnded() const {
    orvo::MutexLock lock(mutex_);
    return ended_;
}

bool ExtensionRequest::end() {
    orvo::MutexLock lock(mutex_);
    // The flag is read and set under one hold of the lock, so of two racing threads just one gets
    // true.
    const bool first = !ended_;
    ended_ = true;
    return first;
}

void ExtensionRequest::completeRequest(Array outputItems) {
    if (!end()) {
        return;
    }
    // The lock taken in end() is already released here, so the host's block may call isEnded()
    // without deadlock. If the extension is gone, the request still counts as ended.
    if (auto extension = extension_.lock()) {
        extension->requestCompleted(identifier_, std::move(outputItems));
    }
}

void ExtensionRequest::cancelRequest(Error error) {
    if (!end()) {
        return;
    }
    if (auto extension = extension_.lock()) {
        extension->requestCancelled(identifier_, std::move(error));
    }
}

void ExtensionRequest::interrupt() {
    if (!end()) {
        return;
    }
    if (auto extension = extension_.lock()) {
        extension->requestInterrupted(identifier_);
    }
}

}  // namespace orvo
