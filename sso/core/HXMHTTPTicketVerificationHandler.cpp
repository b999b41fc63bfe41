/*
 * The body is filled in a fixed order and stops at the first value the request lacks, so "st" goes
 * out only with "m" and "n", and "b" only with "st".
 */
#include "sso/core/HXMHTTPTicketVerificationHandler.h"

#include "platform/core/Locale.h"

orvo::Dictionary HXMHTTPTicketVerificationHandler::requestBody() const {
    orvo::Dictionary body;
    body["u"] = orvo::Locale::currentIdentifier();
    if (!request_ || !request_->appID()) {
        return body;
    }
    body["m"] = orvo::Value(static_cast<long long>(*request_->appID()));
    const auto key = request_->appIDKey();
    if (!key) {
        return body;
    }
    body["n"] = *key;
    const auto ticket = request_->token();
    if (!ticket) {
        return body;
    }
    body["st"] = *ticket;
    if (const auto user = request_->userName()) {
        body["b"] = *user;
    }
    return body;
}
