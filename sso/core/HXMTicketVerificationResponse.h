// HXMTicketVerificationResponse: what the host gets back from a ticket verification (the
// protocol it sees, read-only).
//
// rawResponseData: the reply's "Response" dictionary; personJXID: its "pid" as a number where it
// reads as one (see HXMTicketVerificationResponseImpl); error: none on success, else an error of
// kPassvaneMobileErrorDomain; userInfo: the request's userInfo, unchanged.
#pragma once

#include <any>
#include <optional>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

class HXMTicketVerificationResponse {
public:
    virtual ~HXMTicketVerificationResponse() = default;

    virtual std::optional<orvo::Value> personJXID() const = 0;
    virtual std::optional<orvo::Dictionary> rawResponseData() const = 0;
    virtual std::optional<orvo::Error> error() const = 0;
    virtual std::any userInfo() const = 0;
};
