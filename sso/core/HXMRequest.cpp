/*
 * Makes a new request object on every call and returns it as its interface type, so no two callers
 * share one. Both sign-in functions give the same implementation class.
 */
#include "sso/core/HXMRequest.h"

#include "sso/core/HXMExternalAuthenticationRequestImpl.h"
#include "sso/core/HXMTicketVerificationRequestImpl.h"

std::shared_ptr<HXMExternalAuthenticationRequest> HXMRequest::authenticationRequest() {
    return std::make_shared<HXMExternalAuthenticationRequestImpl>();
}

std::shared_ptr<HXMExternalAuthenticationRequest> HXMRequest::externalAuthenticationRequest() {
    return authenticationRequest();
}

std::shared_ptr<HXMTicketVerificationRequest> HXMRequest::ticketVerificationRequest() {
    return std::make_shared<HXMTicketVerificationRequestImpl>();
}
