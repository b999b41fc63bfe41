/*
 * Works out the person identifier from the stored reply each time it is asked for.
 */
#include "sso/core/HXMTicketVerificationResponseImpl.h"

#include "platform/core/TextValues.h"

namespace {

constexpr const char* kPersonIDKey = "pid";

}  // namespace

std::optional<orvo::Value> HXMTicketVerificationResponseImpl::personJXID() const {
    // One copy serves both the search and the end check, even if another thread replaces the reply
    // meanwhile.
    const auto data = rawResponseData();
    const auto pid = data ? data->find(kPersonIDKey) : orvo::Dictionary::const_iterator();
    if (!data || pid == data->end()) {
        return std::nullopt;
    }
    if (const auto* text = pid->second.text()) {
        const std::int64_t number = orvo::textIntegerValue(*text);
        // "42" becomes the number 42, while "-5" stays a text.
        return number >= 0 ? orvo::Value(number) : pid->second;
    }
    return pid->second;
}
