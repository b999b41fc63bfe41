// orvo::UIExtension: the host's handle on a user-interface extension found by its identifier.
//
// withIdentifier() finds the service registered under the identifier (UIExtensionService) or
// fails with kUIExtensionErrorDomain code kExtensionNotFound. The host installs its three request
// blocks, then instantiateViewController() starts a request: it makes a request identifier,
// checks that the host side's interface names match the service's (else the connection fails
// with kInterfaceMismatch) and asks the service to connect. The connection handler is called
// once, on the thread where the service replies, with the request identifier, the host side and
// no error when connected (the host side then holds the service's proxy), or with no request,
// no host side and the error.
//
// The request blocks run when the extension ends the request: completion with its output items,
// cancellation with its error, interruption when its process went away. A block that is not set
// is skipped. Blocks are copied out under the lock and called outside it.
//
// Ownership: held by std::shared_ptr; requests hold it weakly, so events of a request whose
// extension handle is gone are dropped. Threads: every member may be called from any thread.
#pragma once

#include "platform/dispatch/Mutex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/remoteview/RemoteViewController.h"
#include "platform/remoteview/UIExtensionService.h"

namespace orvo {

inline constexpr const char* kUIExtensionErrorDomain = "UIExtensionErrorDomain";

enum UIExtensionError : std::int64_t {
    kExtensionNotFound = 1,
    kInterfaceMismatch = 2,
};

class UIExtension : public std::enable_shared_from_this<UIExtension> {
public:
    using CompletionBlock = std::function<void(const std::string& request, const Array& items)>;
    using CancellationBlock = std::function<void(const std::string& request, const Error& error)>;
    using InterruptionBlock = std::function<void(const std::string& request)>;
    using ConnectionHandler = std::function<void(std::optional<std::string> request,
                                                 std::shared_ptr<RemoteViewController> hostSide,
                                                 std::optional<Error> error)>;

    static Result<std::shared_ptr<UIExtension>> withIdentifier(const std::string& identifier);

    UIExtension(const UIExtension&) = delete;
    UIExtension& operator=(const UIExtension&) = delete;

    const std::string& identifier() const { return identifier_; }

    void setRequestCompletionBlock(CompletionBlock block);
    void setRequestCancellationBlock(CancellationBlock block);
    void setRequestInterruptionBlock(InterruptionBlock block);

    void instantiateViewController(const Array& inputItems,
                                   std::shared_ptr<RemoteViewController> hostSide,
                                   ConnectionHandler handler);

private:
    friend class ExtensionRequest;

    UIExtension(std::string identifier, std::shared_ptr<UIExtensionService> service);

    void requestCompleted(const std::string& request, Array items);
    void requestCancelled(const std::string& request, Error error);
    void requestInterrupted(const std::string& request);

    const std::string identifier_;
    const std::shared_ptr<UIExtensionService> service_;

    orvo::Mutex mutex_;
    CompletionBlock completion_ ORVO_GUARDED_BY(mutex_);
    CancellationBlock cancellation_ ORVO_GUARDED_BY(mutex_);
    InterruptionBlock interruption_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo
