/*
 * Builds an item's address from its kind and the tail of its identifier URI, encoding both so that
 * neither can add a slash.
 */
#include "model/mailboxes/QVKMailboxContent.h"

#include <string>

#include "platform/core/StringFormat.h"

orvo::Url QVKMailboxContent::searchURLForObjectID(std::string_view mailboxKind,
                                                  const orvo::store::ObjectID& objectID) {
    const std::optional<orvo::Url> identifier = orvo::Url::parse(objectID.uriRepresentation());
    const std::string last = identifier ? identifier->lastPathComponent() : std::string();
    const std::string address = orvo::formatString(
        "qvkobj://%@/%@", orvo::percentEncode(mailboxKind, orvo::urlUnreservedAllowed()),
        orvo::percentEncode(last, orvo::urlUnreservedAllowed()));
    // The fallback is evaluated even when the address parses, so its text must itself be
    // parseable.
    return orvo::Url::parse(address).value_or(orvo::Url::parse("qvkobj:").value());
}
