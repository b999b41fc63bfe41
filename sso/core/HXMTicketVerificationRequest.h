// HXMTicketVerificationRequest: what a host fills in to have a service ticket verified (the
// protocol it sees).
//
// token: the service ticket, must be non-empty; userName and realm: whose ticket and which
// server; appIDKey (non-empty) and appID (present): the host application; serverResponseTimeout:
// seconds, missing or below 1 means 60; userInfo: the caller's own value, handed back unchanged
// in the response. Properties are read and written whole from any thread. Implemented by
// HXMTicketVerificationRequestImpl.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>

#include "sso/core/HXFTypes.h"

class HXMTicketVerificationRequest {
public:
    virtual ~HXMTicketVerificationRequest() = default;

    virtual std::optional<std::string> userName() const = 0;
    virtual void setUserName(HXFText userName) = 0;
    virtual std::optional<std::string> realm() const = 0;
    virtual void setRealm(HXFText realm) = 0;
    virtual std::optional<std::string> token() const = 0;
    virtual void setToken(HXFText token) = 0;
    virtual std::optional<std::string> appIDKey() const = 0;
    virtual void setAppIDKey(HXFText appIDKey) = 0;
    virtual std::optional<std::int64_t> appID() const = 0;
    virtual void setAppID(std::optional<std::int64_t> appID) = 0;
    virtual std::optional<double> serverResponseTimeout() const = 0;
    virtual void setServerResponseTimeout(std::optional<double> seconds) = 0;
    virtual std::any userInfo() const = 0;
    virtual void setUserInfo(std::any userInfo) = 0;
};
