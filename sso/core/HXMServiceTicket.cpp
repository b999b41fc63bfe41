/*
 * Builds the ticket in two stages: serviceTicketWithRequest() loads a new initial token with the
 * signed-in principal and session token, and tokenString() later seals, serialises, compresses and
 * encodes it. The public key has to be set between the two, since the first stage leaves it empty
 * and the second gives none without it.
 */
#include "sso/core/HXMServiceTicket.h"

#include <zlib.h>

#include "platform/core/PropertyList.h"
#include "sso/core/HXFEncoding.h"
#include "sso/core/HXFLog.h"

std::shared_ptr<HXMServiceTicket> HXMServiceTicket::serviceTicketWithRequest(
    const std::shared_ptr<HXMBaseAuthenticationRequest>& request, const HXMSSOToken& ssoToken,
    const InitialTokenClass& initialTokenClass) {
    auto ticket = std::make_shared<HXMServiceTicket>();
    // The callable must return a token, because the result is used at once.
    ticket->initialToken_ = initialTokenClass();
    ticket->initialToken_->setPrincipal(ssoToken.principal());
    // Without a request the app ID and its key stay as the new token had them.
    if (request) {
        ticket->initialToken_->setAppID(request->appID());
        ticket->initialToken_->setAppIDKey(request->appIDKey());
    }
    ticket->initialToken_->setSessionToken(ssoToken.sessionToken());
    return ticket;
}

std::optional<std::string> HXMServiceTicket::tokenString() const {
    if (!initialToken_ || !publicKey_) {
        return std::nullopt;
    }
    const auto envelope = initialToken_->tokenEnvelopeWithPublicKey(publicKey_);
    if (!envelope) {
        return std::nullopt;
    }
    const auto xml =
        orvo::PropertyList::write(orvo::Value(*envelope), orvo::PropertyList::Format::Xml);
    if (!xml) {
        return std::nullopt;
    }
    const std::string text =
        HXMInitialToken::strippedPropertyListString(std::string(xml->begin(), xml->end()));
    // compressBound() gives the largest size the output can need, so the buffer cannot be too
    // small. compress2() then writes the actual size into length, and the buffer is cut to it
    // before encoding.
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    orvo::Data compressed(length);
    const int status =
        compress2(compressed.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    if (status != Z_OK) {
        HXF_LOG_ERROR("Failed to compress service ticket with error: %d", status);
        return std::nullopt;
    }
    compressed.resize(length);
    const auto base64 = HXFEncodeBase64(compressed);
    return base64 ? std::optional(std::string(kHXMServiceTicketPrefix) + *base64) : std::nullopt;
}
