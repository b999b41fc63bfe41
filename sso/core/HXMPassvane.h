// HXMPassvane: the single-sign-on library's one public object per process: starts a sign-in,
// cancels running requests, hides a dialog the host kept up, verifies a service ticket, and
// reads the library version and log level. Every operation goes to its worker (an
// HXMPassvaneExternal), made on first use; the worker is then the process's service factory.
//
// sharedInstance() makes the object once (any number of calls give the same object) and it lives
// for the process. Threads: any thread; the worker's creation and the delegate are guarded by the
// object's lock; a sign-in's flow runs on the main thread (authenticate() waits for its start).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/dispatch/RecursiveMutex.h"
#include "sso/core/HXMExternalAuthenticationRequest.h"
#include "sso/core/HXMExternalPassvaneDelegate.h"
#include "sso/core/HXMTicketVerificationRequest.h"

class HXMPassvanePrivate;

inline constexpr const char* kHXMPassvaneVersion = "2.5.1";

class HXMPassvane {
public:
    static HXMPassvane* sharedInstance();

    std::shared_ptr<HXMPassvanePrivate> worker();
    std::shared_ptr<HXMExternalPassvaneDelegate> delegate();
    void setDelegate(const std::shared_ptr<HXMExternalPassvaneDelegate>& delegate);
    void authenticate(const std::shared_ptr<HXMExternalAuthenticationRequest>& request);
    void authenticateWithRequest(const std::shared_ptr<HXMExternalAuthenticationRequest>& request,
                                 std::string_view password);
    void cancelRequests();
    std::optional<orvo::Error> hidePassvaneSignInDialog();
    void verifyServiceTicket(const std::shared_ptr<HXMTicketVerificationRequest>& request);
    std::string version() const { return kHXMPassvaneVersion; }
    std::int32_t logLevel();
    void setLogLevel(std::int32_t level);
    std::map<std::string, std::string, std::less<>> realms();
    bool isUsingLocalTestEndPoint();
    void setIsUsingLocalTestEndPoint(bool flag);
    void handleMemoryWarningNotification();

    // Drops the worker (and with it the default factory), as a new process would start.
    static void resetForTesting();

private:
    HXMPassvane() = default;

    orvo::RecursiveMutex mutex_;
    std::shared_ptr<HXMPassvanePrivate> worker_ ORVO_GUARDED_BY(mutex_);
};
