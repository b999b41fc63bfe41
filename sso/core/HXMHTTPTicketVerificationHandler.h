// HXMHTTPTicketVerificationHandler: the validate-service-ticket exchange: its body
// {"u", "m", "n", "st", "b"} names the application, the ticket and the user. Main thread only.
#pragma once

#include "sso/core/HXMHTTPHandler.h"
#include "sso/core/HXMTicketVerificationRequest.h"

class HXMHTTPTicketVerificationHandler : public HXMHTTPHandler {
public:
    static std::shared_ptr<HXMHTTPTicketVerificationHandler> handlerWithRequest(
        std::shared_ptr<HXMTicketVerificationRequest> request) {
        auto made = handler<HXMHTTPTicketVerificationHandler>();
        made->setRequest(std::move(request));
        return made;
    }

    orvo::Dictionary requestBody() const override;
    const std::shared_ptr<HXMTicketVerificationRequest>& request() const { return request_; }
    void setRequest(std::shared_ptr<HXMTicketVerificationRequest> r) { request_ = std::move(r); }

private:
    std::shared_ptr<HXMTicketVerificationRequest> request_;
};
