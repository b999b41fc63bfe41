// HXMRequest: the host's constructor of single-sign-on requests (class-level only).
//
// authenticationRequest() and externalAuthenticationRequest() make a new sign-in request of this
// system's class (HXMExternalAuthenticationRequestImpl: userNameFieldEditable YES, the other
// flags NO, everything else empty); ticketVerificationRequest() a new, empty ticket verification
// request. Any thread.
#pragma once

#include <memory>

#include "sso/core/HXMExternalAuthenticationRequest.h"
#include "sso/core/HXMTicketVerificationRequest.h"

class HXMRequest {
public:
    HXMRequest() = delete;

    static std::shared_ptr<HXMExternalAuthenticationRequest> authenticationRequest();
    static std::shared_ptr<HXMExternalAuthenticationRequest> externalAuthenticationRequest();
    static std::shared_ptr<HXMTicketVerificationRequest> ticketVerificationRequest();
};
