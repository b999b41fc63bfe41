/*
 * Builds the worker's services on first read and drops them again under memory pressure, runs HTTP
 * handlers through a shared pool, and checks a reply's ticket-granting token before a
 * single-sign-on token is made from it. A handler enters the pool in launchHandler() and leaves it
 * through removeHandler(), which its own finalize block calls. Services, pool and indicator share
 * one lock, which must be recursive because these methods call each other while holding it.
 */
#include "sso/core/HXMPassvanePrivate.h"

#include <algorithm>

#include "platform/dispatch/RecursiveMutexLock.h"
#include "platform/dispatch/Queue.h"
#include "sso/core/HXFDigest.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMErrors.h"
#include "sso/core/HXMFactory.h"
#include "sso/core/HXMKeychainManager.h"
#include "sso/core/HXMMobileCryptograph.h"
#include "sso/core/HXMPassvane.h"
#include "sso/core/HXMProvisionManager.h"
#include "sso/core/HXMSettings.h"
#include "sso/core/HXMSystemInfo.h"

std::shared_ptr<HXMPassvanePrivate> HXMPassvanePrivate::sharedInstance() {
    return HXMPassvane::sharedInstance()->worker();
}

// The finalize blocks hold only weak references, which have expired by now, so the pool is emptied
// directly here. The settings object may outlive the worker in other hands, so its delegate is
// cleared.
HXMPassvanePrivate::~HXMPassvanePrivate() {
    removeAllHandlers();
    if (settings_) {
        settings_->setDelegate({});
    }
    HXMFactory::setDefaultFactory(nullptr);
}

// Must run after a shared_ptr owns the worker, since shared_from_this() fails inside a
// constructor; make() keeps that order.
void HXMPassvanePrivate::initWithMasterObject(HXMPassvane* master) {
    HXF_LOG(kHXFLogKindInfo, "Creating instance...");
    HXMFactory::setDefaultFactory(shared_from_this());
    master_ = master;
    memoryError_ = HXMErrorWithDescription(kHXMErrorCodeGeneralFailure, kHXMErrorTextOutOfMemory);
}

// Dropped services are rebuilt by their getters on the next read, while callers that already hold
// one keep the old instance. Running handlers are left alone, and the result is true only when
// none is in the pool.
bool HXMPassvanePrivate::shouldReleaseOnMemoryWarning() {
    HXF_LOG(kHXFLogKindInfo, "Memory Warning is received, cleaning up... ");
    orvo::RecursiveMutexLock lock(lock_);
    keychain_.reset();
    if (settings_) {
        settings_->setDelegate({});
    }
    settings_.reset();
    provisionManager_.reset();
    systemInfo_.reset();
    cryptograph_.reset();
    return !handlers_ || handlers_->empty();
}

std::shared_ptr<HXMSettings> HXMPassvanePrivate::makeSettings() const {
    return std::make_shared<HXMSettings>();
}

std::shared_ptr<HXMKeychainManager> HXMPassvanePrivate::makeKeychain() const {
    return std::make_shared<HXMKeychainManager>();
}

std::shared_ptr<HXMProvisionManagerProtocol> HXMPassvanePrivate::makeProvisionManager() const {
    return std::make_shared<HXMProvisionManager>();
}

// Check and creation happen under one lock, so two threads asking at once get the same instance.
// The virtual hook lets a subclass choose the type.
std::shared_ptr<HXMSettings> HXMPassvanePrivate::settings() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!settings_) {
        HXF_LOG(kHXFLogKindDebug, "Creating Settings instance");
        settings_ = makeSettings();
    }
    return settings_;
}

std::shared_ptr<HXMKeychainManager> HXMPassvanePrivate::keychain() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!keychain_) {
        HXF_LOG(kHXFLogKindDebug, "Creating Keychain Manager instance");
        keychain_ = makeKeychain();
    }
    return keychain_;
}

std::shared_ptr<HXMProvisionManagerProtocol> HXMPassvanePrivate::provisionManager() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!provisionManager_) {
        HXF_LOG(kHXFLogKindDebug, "Creating Provision Manager");
        provisionManager_ = makeProvisionManager();
    }
    return provisionManager_;
}

std::shared_ptr<HXMSystemInfoProtocol> HXMPassvanePrivate::systemInfo() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!systemInfo_) {
        systemInfo_ = std::make_shared<HXMSystemInfo>();
    }
    return systemInfo_;
}

std::shared_ptr<HXMCryptographProtocol> HXMPassvanePrivate::cryptograph() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!cryptograph_) {
        cryptograph_ = std::make_shared<HXMMobileCryptograph>();
    }
    return cryptograph_;
}

// Returns a copy, so a caller can walk it while handlers finish and leave the pool; the copy also
// keeps those handlers alive.
std::set<std::shared_ptr<HXMHTTPHandler>> HXMPassvanePrivate::handlers() {
    orvo::RecursiveMutexLock lock(lock_);
    if (!handlers_) {
        HXF_LOG(kHXFLogKindDebug, "Creating HTTP handlers pool");
        handlers_.emplace();
    }
    return *handlers_;
}

bool HXMPassvanePrivate::isNetworkActivityIndicatorVisible() const {
    orvo::RecursiveMutexLock lock(lock_);
    return indicatorVisible_;
}

void HXMPassvanePrivate::launchHandler(const std::shared_ptr<HXMHTTPHandler>& handler) {
    HXF_LOG(kHXFLogKindDebug, "Launching HTTP handler %p for address %@",
            static_cast<const void*>(handler.get()),
            handler ? handler->address().value_or("(null)") : std::string("(null)"));
    orvo::RecursiveMutexLock lock(lock_);
    if (!handler) {
        HXF_LOG(kHXFLogKindError, "Trying to launch nil handler");
        return;
    }
    if (!handlers_) {
        handlers_.emplace();
    }
    // Only the first handler turns the indicator on. With two running, the first removal leaves
    // one in the set and the light on; the second removal turns it off.
    if (handlers_->empty()) {
        indicatorVisible_ = true;
    }
    // Insertion comes before the launch: a handler that finished at once would otherwise not be
    // found by removeHandler(), then be added afterwards and keep the indicator on.
    handlers_->insert(handler);
    // The worker owns the pool, the pool owns the handler and the handler owns this block, so a
    // strong reference here would form a cycle.
    std::weak_ptr<HXMPassvanePrivate> weak = weak_from_this();
    handler->setFinalizeBlock([weak](HXMHTTPHandler& finished) {
        if (auto self = weak.lock()) {
            self->removeHandler(finished);
        }
    });
    handler->launchMethodInvocation();
}

// Looks the handler up by address, because the caller has a plain reference and the set is keyed
// by shared_ptr. Removing a handler that is no longer in the pool changes nothing.
void HXMPassvanePrivate::removeHandler(HXMHTTPHandler& handler) {
    orvo::RecursiveMutexLock lock(lock_);
    const auto found =
        handlers_ ? std::find_if(handlers_->begin(), handlers_->end(),
                                 [&](const auto& entry) { return entry.get() == &handler; })
                  : std::set<std::shared_ptr<HXMHTTPHandler>>::iterator();
    // The missing pool is tested first, so the placeholder iterator made for that case is never
    // compared.
    if (!handlers_ || found == handlers_->end()) {
        HXF_LOG(kHXFLogKindInfo, "HTTP handler %p is not found, probably it was already removed",
                static_cast<const void*>(&handler));
        return;
    }
    auto keep = *found;  // the handler may be in the middle of its own completion
    handlers_->erase(found);
    keep->setFinalizeBlock(nullptr);
    if (handlers_->empty()) {
        indicatorVisible_ = false;
        handlers_.reset();
    }
}

void HXMPassvanePrivate::removeAllHandlers() {
    orvo::RecursiveMutexLock lock(lock_);
    // The pool is read afresh on each turn because removeHandler() erases from it and resets it
    // after the last entry. Three handlers go 3, 2, 1, then the pool is absent and the loop ends.
    // Handlers are only let go here; no cancel is sent to them.
    while (handlers_ && !handlers_->empty()) {
        removeHandler(**handlers_->begin());
    }
    handlers_.reset();
}

void HXMPassvanePrivate::authenticate(
    const std::shared_ptr<HXMExternalAuthenticationRequest>& request) {
    // A blocking hop from the main queue onto itself would wait for itself, so a caller already
    // there runs the flow directly. Other callers block until it returns.
    if (orvo::Queue::main()->isCurrent()) {
        authenticateRunningOnMainThreadWithRequest(request);
        return;
    }
    auto self = shared_from_this();
    orvo::Queue::main()->sync(
        [self, request] { self->authenticateRunningOnMainThreadWithRequest(request); });
}

std::int32_t HXMPassvanePrivate::logLevel() {
    return settings()->logLevel();
}

void HXMPassvanePrivate::setLogLevel(std::int32_t level) {
    settings()->setLogLevel(level);
}

// Returns null unless every check passes: an initial token exists, the ticket matches its
// checksum, the token can be built, and its principal equals the one the sign-in began with.
std::shared_ptr<HXMSSOToken> HXMPassvanePrivate::createSSOTokenWithTGT(
    const std::optional<orvo::Data>& tgt, const std::optional<std::string>& keyHMAC,
    HXFText password, const std::shared_ptr<HXMInitialToken>& initial) {
    if (!initial) {
        HXF_LOG(kHXFLogKindError, "Invalid initial token");
        return nullptr;
    }
    auto digest = tgt ? HXFSHA256AsString(*tgt) : std::nullopt;
    if (digest) {
        // Only the computed digest is lowered, so keyHMAC has to arrive in lower case: a digest
        // "AB12" matches "ab12" but not "AB12". The unsigned char parameter keeps tolower() within
        // its defined range.
        std::transform(digest->begin(), digest->end(), digest->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    if (tgt && digest != keyHMAC) {
        HXF_LOG(kHXFLogKindError, "TGT checksum does not match");
        return nullptr;
    }
    if (!tgt) {
        HXF_LOG(kHXFLogKindInfo, "TGT is not supplied");
        return nullptr;
    }
    // With no delegate, or one that gives no answer, the new encryption format is used.
    auto host = delegate();
    const bool oldFormat = host ? host->shouldUseOldEncryptionFormat().value_or(false) : false;
    auto token = HXMSSOToken::tokenWithCreationDate(initial->creationDate().value_or(orvo::Date()),
                                                    initial->nonce(), *tgt, password, oldFormat);
    if (!token) {
        HXF_LOG(kHXFLogKindError, "Failed to create token");
        return nullptr;
    }
    if (!token->principal() || !token->principal()->isEqual(initial->principal().get())) {
        HXF_LOG(kHXFLogKindError, "Principals do not natch");
        return nullptr;
    }
    return token;
}
