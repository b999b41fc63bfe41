// HXMPassvanePrivate: the single-sign-on library's worker base: the service factory (settings,
// keychain manager, provision manager, device facts, cryptograph, each made on first use through
// the class hooks), the pool of running HTTP handlers with the network activity indicator (on
// exactly while a handler of the library runs), the hop of a sign-in onto the main thread, and
// the single-sign-on token made from a reply's ticket-granting token.
//
// Made with make<Worker>(master): the new worker installs itself as the default factory
// (HXMFactory) and leaves it when destroyed. Threads: the services and the pool are guarded by
// the worker's recursive lock; the flow runs on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/core/Error.h"
#include "platform/dispatch/RecursiveMutex.h"
#include "sso/core/HXMExternalAuthenticationRequest.h"
#include "sso/core/HXMExternalPassvaneDelegate.h"
#include "sso/core/HXMFactoryProtocol.h"
#include "sso/core/HXMHTTPHandler.h"
#include "sso/core/HXMInitialToken.h"
#include "sso/core/HXMSSOToken.h"
#include "sso/core/HXMTicketVerificationRequest.h"

class HXMPassvane;
class HXMKeychainManager;

class HXMPassvanePrivate : public HXMFactoryProtocol,
                           public std::enable_shared_from_this<HXMPassvanePrivate> {
public:
    template <typename Worker>
    static std::shared_ptr<Worker> make(HXMPassvane* master) {
        auto worker = std::make_shared<Worker>();
        worker->initWithMasterObject(master);
        return worker;
    }
    static std::shared_ptr<HXMPassvanePrivate> sharedInstance();

    HXMPassvanePrivate() = default;
    ~HXMPassvanePrivate() override;
    virtual void initWithMasterObject(HXMPassvane* master);
    virtual bool shouldReleaseOnMemoryWarning();
    const orvo::Error& memoryError() const { return memoryError_; }

    virtual std::shared_ptr<HXMSettings> makeSettings() const;
    virtual std::shared_ptr<HXMKeychainManager> makeKeychain() const;
    virtual std::shared_ptr<HXMProvisionManagerProtocol> makeProvisionManager() const;

    std::shared_ptr<HXMSettings> settings() override;
    std::shared_ptr<HXMKeychainManager> keychain() override;
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager() override;
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo() override;
    std::shared_ptr<HXMCryptographProtocol> cryptograph() override;

    std::set<std::shared_ptr<HXMHTTPHandler>> handlers();
    void launchHandler(const std::shared_ptr<HXMHTTPHandler>& handler);
    void removeHandler(HXMHTTPHandler& handler);
    void removeAllHandlers();
    // The status-bar network activity indicator of the library.
    bool isNetworkActivityIndicatorVisible() const;

    void authenticate(const std::shared_ptr<HXMExternalAuthenticationRequest>& request);
    virtual void authenticateWithRequest(
        const std::shared_ptr<HXMExternalAuthenticationRequest>& request,
        std::string_view password) {
        (void)request;
        (void)password;
    }
    virtual void authenticateRunningOnMainThreadWithRequest(
        const std::shared_ptr<HXMExternalAuthenticationRequest>&) {}
    virtual void verifyServiceTicket(const std::shared_ptr<HXMTicketVerificationRequest>&) {}
    virtual void cancelRequests() {}
    virtual std::optional<orvo::Error> hidePassvaneSignInDialog() { return std::nullopt; }
    std::int32_t logLevel();
    void setLogLevel(std::int32_t level);

    std::shared_ptr<HXMSSOToken> createSSOTokenWithTGT(
        const std::optional<orvo::Data>& tgt, const std::optional<std::string>& keyHMAC,
        HXFText password, const std::shared_ptr<HXMInitialToken>& initial);

    HXMPassvane* masterObject() const { return master_; }
    void setMasterObject(HXMPassvane* master) { master_ = master; }
    std::shared_ptr<HXMExternalPassvaneDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(const std::shared_ptr<HXMExternalPassvaneDelegate>& delegate) {
        delegate_ = delegate;
    }

protected:
    mutable orvo::RecursiveMutex lock_;

private:
    HXMPassvane* master_ = nullptr;
    std::weak_ptr<HXMExternalPassvaneDelegate> delegate_;
    std::shared_ptr<HXMKeychainManager> keychain_ ORVO_GUARDED_BY(lock_);
    std::shared_ptr<HXMSettings> settings_ ORVO_GUARDED_BY(lock_);
    std::shared_ptr<HXMProvisionManagerProtocol> provisionManager_ ORVO_GUARDED_BY(lock_);
    std::shared_ptr<HXMSystemInfoProtocol> systemInfo_ ORVO_GUARDED_BY(lock_);
    std::shared_ptr<HXMCryptographProtocol> cryptograph_ ORVO_GUARDED_BY(lock_);
    orvo::Error memoryError_;
    std::optional<std::set<std::shared_ptr<HXMHTTPHandler>>> handlers_ ORVO_GUARDED_BY(lock_);
    bool indicatorVisible_ ORVO_GUARDED_BY(lock_) = false;
};
