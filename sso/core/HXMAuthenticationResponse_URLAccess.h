// HXMAuthenticationResponse_URLAccess: the response URL of an authentication response (never set
// in this system). Implemented by HXMAuthenticationResponseImpl.
#pragma once

#include <optional>

#include "platform/core/Url.h"

class HXMAuthenticationResponse_URLAccess {
public:
    virtual ~HXMAuthenticationResponse_URLAccess() = default;

    virtual std::optional<orvo::Url> responseUrl() const = 0;
};
