// orvo::UIExtensionService: the extension side of a user-interface extension, registered under
// its identifier so that hosts find it.
//
// connect() is asked for each instantiateViewController() of a host: it receives the request
// (to end it later), the host's input items and the host side, and answers through `reply`, at
// once or later, from any thread, with its service-side object or with the error that failed the
// connection. The platform checks the interface names of both ends before calling connect().
//
// Ownership: the registry holds registered services strongly until they are unregistered.
// Threads: register and unregister from any thread; connect() runs on the host's calling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/core/Value.h"
#include "platform/remoteview/ExtensionRequest.h"
#include "platform/remoteview/RemoteViewController.h"

namespace orvo {

class UIExtensionService {
public:
    using Reply = std::function<void(Result<std::shared_ptr<RemoteInterface>> serviceSide)>;

    virtual ~UIExtensionService() = default;

    virtual std::string serviceInterfaceName() const = 0;  // the protocol it speaks
    virtual std::string hostInterfaceName() const = 0;     // the protocol it calls on the host

    virtual void connect(std::shared_ptr<ExtensionRequest> request, const Array& inputItems,
                         std::shared_ptr<RemoteViewController> hostSide, Reply reply) = 0;

    static void registerService(const std::string& identifier,
                                std::shared_ptr<UIExtensionService> service);
    static void unregisterService(const std::string& identifier);
    static std::shared_ptr<UIExtensionService> registered(const std::string& identifier);
};

}  // namespace orvo
