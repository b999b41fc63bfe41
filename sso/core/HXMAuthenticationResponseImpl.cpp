/*
 * Makes the empty response object that its setters fill later.
 */
#include "sso/core/HXMAuthenticationResponseImpl.h"

std::shared_ptr<HXMAuthenticationResponseImpl>
HXMAuthenticationResponseImpl::authenticationResponse() {
    return std::make_shared<HXMAuthenticationResponseImpl>();
}
