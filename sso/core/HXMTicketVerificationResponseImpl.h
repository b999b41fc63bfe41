// HXMTicketVerificationResponseImpl: the implementation of HXMTicketVerificationResponse, filled
// by the ticket-validation handler. Properties are atomic; any thread. Shared by std::shared_ptr.
//
// personJXID reads "pid" from rawResponseData: a number (or boolean) as it is; a text converted
// to a number by its leading decimal integer when that is 0 or greater; anything else (a
// negative text, another kind of value) unchanged; none without "pid".
#pragma once

#include "sso/core/AtomicProperty.h"
#include "sso/core/HXMTicketVerificationResponse.h"

class HXMTicketVerificationResponseImpl : public HXMTicketVerificationResponse {
public:
    std::optional<orvo::Value> personJXID() const override;
    std::optional<orvo::Dictionary> rawResponseData() const override {
        return rawResponseData_.get();
    }
    void setRawResponseData(std::optional<orvo::Dictionary> data) {
        rawResponseData_.set(std::move(data));
    }
    std::optional<orvo::Error> error() const override { return error_.get(); }
    void setError(std::optional<orvo::Error> error) { error_.set(std::move(error)); }
    std::any userInfo() const override { return userInfo_.get(); }
    void setUserInfo(std::any userInfo) { userInfo_.set(std::move(userInfo)); }

private:
    passvane::AtomicProperty<std::optional<orvo::Dictionary>> rawResponseData_;
    passvane::AtomicProperty<std::optional<orvo::Error>> error_;
    passvane::AtomicProperty<std::any> userInfo_;
};
