// HXMAuthenticationResponse: what the host gets back from a sign-in (the protocol it sees).
//
// On success token is the service ticket (the text the host hands to its own portal login) and
// userName the signed-in principal's user name, and error is none; on failure error is an error
// of kPassvaneMobileErrorDomain and token and userName are empty. rawResponseData is never set on
// authentication responses in this system. Implemented by HXMAuthenticationResponseImpl.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

class HXMAuthenticationResponse {
public:
    virtual ~HXMAuthenticationResponse() = default;

    virtual std::optional<std::string> token() const = 0;
    virtual std::optional<std::string> userName() const = 0;
    virtual std::optional<orvo::Dictionary> rawResponseData() const = 0;
    virtual std::optional<orvo::Error> error() const = 0;
};
