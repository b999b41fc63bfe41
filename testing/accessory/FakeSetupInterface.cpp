/*
 * Plays the service side of a setup extension inside the test process. A connection is answered,
 * refused or held according to the current mode, and the service calls that follow are recorded as
 * text and handed to an optional reaction. The shared state is read and changed under mutex_, but
 * replies, reactions and calls on the request run after it is released, so they can call back into
 * this object.
 */
#include "testing/accessory/FakeSetupInterface.h"

#include "platform/dispatch/MutexLock.h"

std::shared_ptr<FakeSetupInterface> FakeSetupInterface::install() {
    auto fake = std::make_shared<FakeSetupInterface>();
    registerService(kIdentifier, fake);
    return fake;
}

void FakeSetupInterface::uninstall() {
    unregisterService(kIdentifier);
}

void FakeSetupInterface::setConnectionMode(ConnectionMode mode) {
    orvo::MutexLock lock(mutex_);
    mode_ = mode;
}

void FakeSetupInterface::setReaction(Reaction reaction) {
    orvo::MutexLock lock(mutex_);
    reaction_ = std::move(reaction);
}

// The request is stored in every mode, even a failing one, and replaces the previous one. A host
// side that does not implement the host protocol becomes null through the cast.
void FakeSetupInterface::connect(std::shared_ptr<orvo::ExtensionRequest> request,
                                 const orvo::Array&,
                                 std::shared_ptr<orvo::RemoteViewController> hostSide,
                                 Reply reply) {
    auto host = std::dynamic_pointer_cast<JQSUIHostProtocol>(hostSide);
    ConnectionMode mode;
    {
        orvo::MutexLock lock(mutex_);
        ++connections_;
        mode = mode_;
        request_ = std::move(request);
        // There is room for one held connection, and its reply stays uncalled until
        // answerHeldConnection().
        if (mode == ConnectionMode::held) {
            heldReply_ = std::move(reply);
            heldHost_ = std::move(host);
            return;
        }
        // The host is set before the reply goes out, so code run by the reply can already use
        // host(). A failing connection leaves the earlier host in place.
        if (mode == ConnectionMode::immediate) {
            host_ = host;
        }
    }
    answer(std::move(reply), mode == ConnectionMode::failing);
}

void FakeSetupInterface::answer(Reply reply, bool fail) {
    if (fail) {
        reply(orvo::Error{"FakeSetupInterfaceErrorDomain",
                          1,
                          {{orvo::kLocalizedDescriptionKey, "The connection failed"}}});
        return;
    }
    // shared_from_this() requires that a shared_ptr owns the object, as install() arranges.
    reply(std::shared_ptr<orvo::RemoteInterface>(
        std::static_pointer_cast<JQSUIServiceProtocol>(shared_from_this())));
}

bool FakeSetupInterface::answerHeldConnection() {
    Reply reply;
    {
        orvo::MutexLock lock(mutex_);
        if (!heldReply_) {
            return false;
        }
        reply = std::move(heldReply_);
        // A moved-from callable may still test as set, so it is cleared to make a second call
        // return false.
        heldReply_ = nullptr;
        host_ = heldHost_;
        heldHost_.reset();
    }
    answer(std::move(reply), false);
    return true;
}

int FakeSetupInterface::connectionCount() const {
    orvo::MutexLock lock(mutex_);
    return connections_;
}

std::vector<std::string> FakeSetupInterface::serviceCalls() const {
    orvo::MutexLock lock(mutex_);
    return calls_;
}

// Returns at once if enough calls are already recorded, and false if the timeout passes first.
bool FakeSetupInterface::waitForServiceCalls(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
    orvo::MutexLock lock(mutex_);
    return changed_.wait_for(lock.native(), timeout, [&]() ORVO_REQUIRES(mutex_) { return calls_.size() >= count; });
}

// Null before a connection has set a host, and again once that host has been destroyed.
std::shared_ptr<JQSUIHostProtocol> FakeSetupInterface::host() const {
    orvo::MutexLock lock(mutex_);
    return host_.lock();
}

std::shared_ptr<orvo::ExtensionRequest> FakeSetupInterface::currentRequest() const {
    orvo::MutexLock lock(mutex_);
    return request_;
}

// Like complete() and cancel(), this acts on the latest request and does nothing before the first
// connection.
void FakeSetupInterface::interrupt() {
    if (auto request = currentRequest()) {
        request->interrupt();
    }
}

void FakeSetupInterface::complete(orvo::Array items) {
    if (auto request = currentRequest()) {
        request->completeRequest(std::move(items));
    }
}

void FakeSetupInterface::cancel(orvo::Error error) {
    if (auto request = currentRequest()) {
        request->cancelRequest(std::move(error));
    }
}

// The reaction is copied under the lock and run without it, so it may query this object or replace
// itself. Waiters are notified first and can therefore wake before the reaction has finished.
void FakeSetupInterface::record(std::string call) {
    Reaction reaction;
    {
        orvo::MutexLock lock(mutex_);
        calls_.push_back(call);
        reaction = reaction_;
    }
    changed_.notify_all();
    if (reaction) {
        reaction(*this, call);
    }
}

void FakeSetupInterface::backendStartSearch() {
    record("backendStartSearch");
}

void FakeSetupInterface::backendStopSearch() {
    record("backendStopSearch");
}

void FakeSetupInterface::cancelActiveConfiguration() {
    record("cancelActiveConfiguration");
}

// The argument becomes part of the recorded text, so a test can check call and target with one
// string comparison.
void FakeSetupInterface::backendConfigureSprocaneAssistantWithTargetMACAddress(
    const std::string& macAddress) {
    record("backendConfigureSprocaneAssistantWithTargetMACAddress: " + macAddress);
}
