// HXMBaseAuthenticationRequest: what a host fills in to start a sign-in (the protocol it sees).
//
// realm: the realm (chooses the server, key and recovery link); must be non-empty to sign in.
// userName: the account name, may be empty; pre-fills the sign-in dialog, which writes the typed
//   name back (trimmed and lower-cased).
// appID / appIDKey: the host application's id and key; both required to sign in.
// serverResponseTimeout: the request's time budget in seconds; missing or below 1 means 60.
// Properties are read and written whole from any thread. Implemented by
// HXMBaseAuthenticationRequestImpl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sso/core/HXFTypes.h"

class HXMBaseAuthenticationRequest {
public:
    virtual ~HXMBaseAuthenticationRequest() = default;

    virtual std::optional<std::string> realm() const = 0;
    virtual void setRealm(HXFText realm) = 0;
    virtual std::optional<std::string> userName() const = 0;
    virtual void setUserName(HXFText userName) = 0;
    virtual std::optional<std::int64_t> appID() const = 0;
    virtual void setAppID(std::optional<std::int64_t> appID) = 0;
    virtual std::optional<std::string> appIDKey() const = 0;
    virtual void setAppIDKey(HXFText appIDKey) = 0;
    virtual std::optional<double> serverResponseTimeout() const = 0;
    virtual void setServerResponseTimeout(std::optional<double> seconds) = 0;
};
