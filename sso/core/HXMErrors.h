// The single-sign-on library's error domain, its twelve codes and the English texts it gives
// them.
//
// Every error the library hands to its host has the domain kPassvaneMobileErrorDomain and one of
// the codes below, with its text looked up for the user's language (HXMBaseLocale) as the
// localised description, or, for kHXMErrorCodeImproperHide, as the localised failure reason.
// Errors are plain values; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/Error.h"

inline constexpr const char* kPassvaneMobileErrorDomain =
    "com.tolvane.orq.jx.passvane.mobile.ErrorDomain";
// User-info key of an error's localised failure reason.
inline constexpr const char* kHXMLocalizedFailureReasonKey = "LocalizedFailureReason";

enum HXMErrorCode : std::int64_t {
    kHXMErrorCodeCanceledByUser = -200050,
    kHXMErrorCodeCanceledByApplication = -200060,
    kHXMErrorCodeImproperHide = -200181,  // hiding a sign-in dialog that is not kept up
    kHXMErrorCodeInvalidParameters = -200190,
    kHXMErrorCodeGeneralFailure = -200200,
    kHXMErrorCodeWrongCredentials = -100102,
    kHXMErrorCodePasswordReset = -100104,
    kHXMErrorCodeAccountDisabled = -100118,
    kHXMErrorCodeWrongClock = -100122,
    kHXMErrorCodeCannotVerify = -100360,
    kHXMErrorCodeNetworkFailure = -100401,
    kHXMErrorCodeOffline = -100402,
};

// English texts (the lookup keys of their translations).
inline constexpr const char* kHXMErrorTextCanceledByUser = "Authentication was canceled by user";
inline constexpr const char* kHXMErrorTextCanceledByApplication =
    "Authentication was canceled by application";
inline constexpr const char* kHXMErrorTextImproperHide =
    "Improper call of the method. Passvane SignIn dialog cannot be hidden.";
inline constexpr const char* kHXMErrorTextInvalidParameters =
    "Invalid Parameters. Some of input parameters are set incorrectly.";
inline constexpr const char* kHXMErrorTextInvalidDataToken =
    "Invalid Data Token. Data Token for verify is not valid.";
inline constexpr const char* kHXMErrorTextEmptyAccountName = "Tolvane ID field is empty";
inline constexpr const char* kHXMErrorTextEmptyPassword = "Password field is empty";
inline constexpr const char* kHXMErrorTextInvalidSSOToken = "Failed to create valid SSO token";
inline constexpr const char* kHXMErrorTextInvalidServiceTicket =
    "Failed to create valid service ticket";
inline constexpr const char* kHXMErrorTextTryAgainLater =
    "Oops, an error occurred. Thanks for your patience, please try again later.";
inline constexpr const char* kHXMErrorTextOutOfMemory = "Out of Memory";
inline constexpr const char* kHXMErrorTextCannotVerifyToken = "Can not verify token.";

// An error of the library's domain whose localised description is the text's translation.
orvo::Error HXMErrorWithDescription(HXMErrorCode code, std::string_view englishText);
// The same with the translation as the localised failure reason and no description.
orvo::Error HXMErrorWithFailureReason(HXMErrorCode code, std::string_view englishText);
