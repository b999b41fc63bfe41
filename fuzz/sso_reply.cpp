// The single-sign-on server's replies: the property-list body read by the HTTP handler, then the
// dictionary handed to the authenticate handler (error codes, the ticket-granting token check,
// the server certificate update) and read as a validate-service-ticket answer (its person id).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "sso/core/HXMHTTPAuthenticationHandler.h"
#include "sso/core/HXMTicketVerificationResponseImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool rooted = [] {
        std::string pattern = "/tmp/orvo-fuzz-sso-reply-XXXXXX";
        return ::setenv("ORVO_ROOT", ::mkdtemp(pattern.data()), 1) == 0;
    }();
    (void)rooted;
    const auto reply = HXMHTTPHandler::responseWithData(orvo::Data(data, data + size));
    if (!reply) {
        return 0;
    }
    bool completed = false;
    auto handler = std::make_shared<HXMHTTPExternalAuthenticationHandler>();
    handler->setCompletionBlock(
        [&completed](const std::optional<orvo::Dictionary>&, const std::optional<orvo::Error>&) {
            completed = true;
        });
    handler->didReceiveResponse(*reply);
    if (!completed) {
        std::abort();  // every reply ends the exchange, with a response or an error
    }
    HXMTicketVerificationResponseImpl verification;
    verification.setRawResponseData(*reply);
    (void)verification.personJXID();
    return 0;
}
