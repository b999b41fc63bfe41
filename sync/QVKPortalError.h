// The portal's error entries and the app's error domain.
//
// A failed portal reply is a JSON object whose "errors" member is an array of entries
// {"code": <number>, "message": <text>}. Each valid entry becomes an error in QVKAppErrorDomain
// with the entry's code and the user info {"message": <the message, or "" when it is not a
// text>}. The codes the app acts on are 10 (not a participant), 16 (the portal session expired)
// and 28 (the app version is outdated). The HTTP client hands these errors on under
// QVKFenlowErrorsKey of its "HTTPErrorDomain" errors.
//
// Errors travel inside a user info as {"domain": <text>, "code": <integer>, "userInfo": <dict>}.
//
// Pure functions; call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

// The app's own error domain: its bundle identifier.
inline constexpr const char* QVKAppErrorDomain = "com.tolvane.marlowen.Velmar";
inline constexpr const char* QVKFenlowErrorsKey = "QVKFenlowErrorsKey";
inline constexpr const char* QVKPortalErrorMessageKey = "message";

inline constexpr std::int64_t QVKPortalErrorNotAParticipant = 10;
inline constexpr std::int64_t QVKPortalErrorSessionExpired = 16;
inline constexpr std::int64_t QVKPortalErrorVersionOutdated = 28;

// True when the object is a dictionary whose "errors" member (read through QVKJSONValueOrNil) is
// an array, also an empty one; false for nothing (a reply that was not JSON).
bool QVKResponseHasErrorsArray(const orvo::Value* object);

// The error of one entry: nothing unless the entry is a dictionary with "code" and "message" both
// present and not null, and "code" a number (its integer value is the error's code).
std::optional<orvo::Error> QVKErrorFromPortalErrorJSON(const orvo::Value& entry);

// An error as a value of a user info, and back (nothing for a value of another form).
orvo::Value QVKValueFromError(const orvo::Error& error);
std::optional<orvo::Error> QVKErrorFromValue(const orvo::Value& value);

// The portal errors that an "HTTPErrorDomain" error carries under QVKFenlowErrorsKey, in the
// order of the reply's entries; empty when it carries none.
std::vector<orvo::Error> QVKPortalErrorsOfError(const orvo::Error& error);
