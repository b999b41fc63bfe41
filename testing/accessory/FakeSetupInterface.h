// FakeSetupInterface: a remote setup interface of our own, registered under the accessory
// extension's identifier, for tests and demonstrations.
//
// It speaks JQSUIServiceProtocol: every service call is recorded in order ("backendStartSearch",
// "backendStopSearch", "cancelActiveConfiguration",
// "backendConfigureSprocaneAssistantWithTargetMACAddress: <mac>") and then handed to the
// reaction, when one is set, on the calling thread. It calls the host through host() (the
// connected remote view controller), and ends the current request as the platform would:
// interrupt(), complete(), cancel(). Connections are answered at once, held until
// answerHeldConnection(), or failed, as setConnectionMode() says.
//
// Threads: every member may be called from any thread; waitForServiceCalls() waits (real time)
// for calls made on the manager's work queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accessory/bundle/JQSUIHostProtocol.h"
#include "accessory/bundle/JQSUIServiceProtocol.h"
#include "platform/dispatch/Mutex.h"
#include "platform/remoteview/ExtensionRequest.h"
#include "platform/remoteview/UIExtensionService.h"

class FakeSetupInterface : public orvo::UIExtensionService,
                           public JQSUIServiceProtocol,
                           public std::enable_shared_from_this<FakeSetupInterface> {
public:
    enum class ConnectionMode { immediate, held, failing };
    using Reaction = std::function<void(FakeSetupInterface& fake, const std::string& call)>;

    static constexpr const char* kIdentifier = "com.tolvane.Kestova.JQSUI";

    // Makes one and registers it under kIdentifier; uninstall() removes the registration.
    static std::shared_ptr<FakeSetupInterface> install();
    static void uninstall();

    void setConnectionMode(ConnectionMode mode);
    void setReaction(Reaction reaction);
    // Answers the held connection (connected, or failed in the failing mode); false when none.
    bool answerHeldConnection();
    int connectionCount() const;

    std::vector<std::string> serviceCalls() const;
    bool waitForServiceCalls(std::size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The connected host side; null when no connection succeeded yet.
    std::shared_ptr<JQSUIHostProtocol> host() const;

    void interrupt();
    void complete(orvo::Array items = {});
    void cancel(orvo::Error error);

    // orvo::UIExtensionService
    std::string serviceInterfaceName() const override { return kJQSUIServiceProtocolName; }
    std::string hostInterfaceName() const override { return kJQSUIHostProtocolName; }
    void connect(std::shared_ptr<orvo::ExtensionRequest> request, const orvo::Array& inputItems,
                 std::shared_ptr<orvo::RemoteViewController> hostSide, Reply reply) override;

    // JQSUIServiceProtocol
    void backendStartSearch() override;
    void backendStopSearch() override;
    void cancelActiveConfiguration() override;
    void backendConfigureSprocaneAssistantWithTargetMACAddress(
        const std::string& macAddress) override;

private:
    void record(std::string call);
    void answer(Reply reply, bool fail);
    std::shared_ptr<orvo::ExtensionRequest> currentRequest() const;

    mutable orvo::Mutex mutex_;
    mutable std::condition_variable changed_;
    ConnectionMode mode_ ORVO_GUARDED_BY(mutex_) = ConnectionMode::immediate;
    Reaction reaction_ ORVO_GUARDED_BY(mutex_);
    std::vector<std::string> calls_ ORVO_GUARDED_BY(mutex_);
    int connections_ ORVO_GUARDED_BY(mutex_) = 0;
    std::shared_ptr<orvo::ExtensionRequest> request_ ORVO_GUARDED_BY(mutex_);
    std::weak_ptr<JQSUIHostProtocol> host_ ORVO_GUARDED_BY(mutex_);
    Reply heldReply_ ORVO_GUARDED_BY(mutex_);
    std::shared_ptr<JQSUIHostProtocol> heldHost_ ORVO_GUARDED_BY(mutex_);
};
