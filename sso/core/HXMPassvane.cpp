/*
 * Forwards calls on the public object to a worker that is made on first use. The recursive lock
 * guards the worker pointer, while forwarded calls run on the returned shared pointer after the
 * lock is released, except in setDelegate. A memory warning or a test reset cuts the worker's
 * links and drops it, and the next forwarded call makes another.
 */
#include "sso/core/HXMPassvane.h"

#include "platform/dispatch/RecursiveMutexLock.h"
#include "sso/core/HXFLog.h"
#include "sso/core/HXMPassvaneExternal.h"
#include "sso/core/HXMSettings.h"

HXMPassvane* HXMPassvane::sharedInstance() {
    // A function-local static is initialised once even when threads race to the first call.
    static HXMPassvane* instance = [] {
        HXF_LOG(kHXFLogKindInfo, "Creating shared instance of %@ version", kHXMPassvaneVersion);
        return new HXMPassvane();  // lives for the process
    }();
    return instance;
}

std::shared_ptr<HXMPassvanePrivate> HXMPassvane::worker() {
    orvo::RecursiveMutexLock lock(mutex_);
    if (!worker_) {
        worker_ = HXMPassvanePrivate::make<HXMPassvaneExternal>(this);
    }
    return worker_;
}

std::shared_ptr<HXMExternalPassvaneDelegate> HXMPassvane::delegate() {
    return worker()->delegate();
}

void HXMPassvane::setDelegate(const std::shared_ptr<HXMExternalPassvaneDelegate>& delegate) {
    // Held across worker() and the store, so the worker cannot be dropped between them. worker()
    // takes the same lock again, which is why it must be recursive.
    orvo::RecursiveMutexLock lock(mutex_);
    worker()->setDelegate(delegate);
}

void HXMPassvane::authenticate(const std::shared_ptr<HXMExternalAuthenticationRequest>& request) {
    worker()->authenticate(request);
}

void HXMPassvane::authenticateWithRequest(
    const std::shared_ptr<HXMExternalAuthenticationRequest>& request, std::string_view password) {
    worker()->authenticateWithRequest(request, password);
}

void HXMPassvane::cancelRequests() {
    worker()->cancelRequests();
}

std::optional<orvo::Error> HXMPassvane::hidePassvaneSignInDialog() {
    return worker()->hidePassvaneSignInDialog();
}

void HXMPassvane::verifyServiceTicket(
    const std::shared_ptr<HXMTicketVerificationRequest>& request) {
    worker()->verifyServiceTicket(request);
}

std::int32_t HXMPassvane::logLevel() {
    return worker()->logLevel();
}

void HXMPassvane::setLogLevel(std::int32_t level) {
    worker()->setLogLevel(level);
}

std::map<std::string, std::string, std::less<>> HXMPassvane::realms() {
    return worker()->settings()->realmNames();
}

bool HXMPassvane::isUsingLocalTestEndPoint() {
    return worker()->settings()->isUsingLocalTestEndPoint();
}

void HXMPassvane::setIsUsingLocalTestEndPoint(bool flag) {
    worker()->settings()->setIsUsingLocalTestEndPoint(flag);
}

// Does not make a worker just to release it. The delegate and master are cleared first because
// other holders of the shared pointer may keep the old worker alive.
void HXMPassvane::handleMemoryWarningNotification() {
    orvo::RecursiveMutexLock lock(mutex_);
    if (worker_ && worker_->shouldReleaseOnMemoryWarning()) {
        worker_->setDelegate({});
        worker_->setMasterObject(nullptr);
        worker_.reset();
    }
}

void HXMPassvane::resetForTesting() {
    auto* passvane = sharedInstance();
    std::shared_ptr<HXMPassvanePrivate> old;
    {
        orvo::RecursiveMutexLock lock(passvane->mutex_);
        // Moving the pointer out leaves `worker_` null, and the old worker is unlinked and
        // released outside the lock.
        old = std::move(passvane->worker_);
    }
    if (old) {
        old->setDelegate({});
        old->setMasterObject(nullptr);
    }
}
