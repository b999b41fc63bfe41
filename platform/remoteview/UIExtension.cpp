/*
 * Connects a host to a registered extension service and passes the endings of its requests back to
 * the host. instantiateViewController() creates the request, compares the interface names and
 * hands the service a reply closure that completes the connection. Later the ExtensionRequest
 * calls one of the request methods here, which runs the block the host installed. The three blocks
 * share one mutex, while the identifier and the service never change after construction.
 */
#include "platform/remoteview/UIExtension.h"

#include "platform/dispatch/MutexLock.h"

#include "platform/core/Uuid.h"
#include "platform/remoteview/ExtensionRequest.h"

namespace orvo {

namespace {

Error extensionError(UIExtensionError code, std::string description) {
    return Error{kUIExtensionErrorDomain, code,
                 Dictionary{{kLocalizedDescriptionKey, Value(std::move(description))}}};
}

}  // namespace

UIExtension::UIExtension(std::string identifier, std::shared_ptr<UIExtensionService> service)
    : identifier_(std::move(identifier)), service_(std::move(service)) {}

Result<std::shared_ptr<UIExtension>> UIExtension::withIdentifier(const std::string& identifier) {
    auto service = UIExtensionService::registered(identifier);
    if (!service) {
        return extensionError(kExtensionNotFound,
                              "No extension with the identifier \"" + identifier + "\"");
    }
    // The constructor is private, so std::make_shared cannot call it. Ownership by a shared_ptr is
    // needed all the same, as weak_from_this() would otherwise give requests an empty pointer.
    return std::shared_ptr<UIExtension>(new UIExtension(identifier, std::move(service)));
}

void UIExtension::setRequestCompletionBlock(CompletionBlock block) {
    orvo::MutexLock lock(mutex_);
    completion_ = std::move(block);
}

void UIExtension::setRequestCancellationBlock(CancellationBlock block) {
    orvo::MutexLock lock(mutex_);
    cancellation_ = std::move(block);
}

void UIExtension::setRequestInterruptionBlock(InterruptionBlock block) {
    orvo::MutexLock lock(mutex_);
    interruption_ = std::move(block);
}

void UIExtension::instantiateViewController(const Array& inputItems,
                                            std::shared_ptr<RemoteViewController> hostSide,
                                            ConnectionHandler handler) {
    auto request = std::make_shared<ExtensionRequest>(Uuid::make().string(), weak_from_this());
    // The names are compared crosswise: what the host expects of the service with what the service
    // speaks, and what the host exports with what the service calls. One difference is enough to
    // refuse.
    if (hostSide->serviceInterfaceName() != service_->serviceInterfaceName() ||
        hostSide->exportedInterfaceName() != service_->hostInterfaceName()) {
        // Runs before instantiateViewController() returns, and the service never hears of the
        // request.
        handler(std::nullopt, nullptr,
                extensionError(kInterfaceMismatch,
                               "The extension \"" + identifier_ + "\" speaks another interface"));
        return;
    }
    // The closure holds the request and the host side strongly, so both last until the service
    // drops its reply. It does not capture this, so a late reply works even when the extension
    // handle is gone.
    auto reply = [request, hostSide,
                  handler = std::move(handler)](Result<std::shared_ptr<RemoteInterface>> served) {
        if (!served) {
            handler(std::nullopt, nullptr, served.error());
            return;
        }
        // The proxy is attached before the handler is called, so the handler can use
        // serviceViewControllerProxy() at once.
        hostSide->attachServiceProxy(*served);
        handler(request->identifier(), hostSide, std::nullopt);
    };
    // The input items go by reference, so a service that answers later has to copy what it still
    // needs.
    service_->connect(request, inputItems, hostSide, std::move(reply));
}

void UIExtension::requestCompleted(const std::string& request, Array items) {
    CompletionBlock block;
    {
        orvo::MutexLock lock(mutex_);
        // Working on a copy lets the block install a new block without deadlock, and a replacement
        // made meanwhile on another thread cannot destroy the one that is running.
        block = completion_;
    }
    if (block) {
        block(request, items);
    }
}

void UIExtension::requestCancelled(const std::string& request, Error error) {
    CancellationBlock block;
    {
        orvo::MutexLock lock(mutex_);
        block = cancellation_;
    }
    if (block) {
        block(request, error);
    }
}

void UIExtension::requestInterrupted(const std::string& request) {
    InterruptionBlock block;
    {
        orvo::MutexLock lock(mutex_);
        block = interruption_;
    }
    // Calling an empty std::function would throw, so an unset block has to be tested for.
    if (block) {
        block(request);
    }
}

}  // namespace orvo
