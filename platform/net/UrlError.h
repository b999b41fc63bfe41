// orvo::net URL-loading errors: every transport failure of a task is an orvo::Error in the domain
// kUrlErrorDomain with one of the codes below, its user info holding a LocalizedDescription and,
// under kUrlErrorFailingUrlKey, the URL of the request. HTTP statuses are not errors here: a reply
// of any status completes its task without an error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace orvo::net {

inline constexpr const char* kUrlErrorDomain = "OrvoUrlErrorDomain";
inline constexpr const char* kUrlErrorFailingUrlKey = "FailingUrl";

enum UrlErrorCode : std::int64_t {
    kUrlErrorUnknown = -1,
    kUrlErrorCancelled = -999,
    kUrlErrorBadUrl = -1000,
    kUrlErrorTimedOut = -1001,
    kUrlErrorUnsupportedUrl = -1002,
    kUrlErrorCannotFindHost = -1003,
    kUrlErrorCannotConnectToHost = -1004,
    kUrlErrorNetworkConnectionLost = -1005,
    kUrlErrorDnsLookupFailed = -1006,
    kUrlErrorNotConnectedToInternet = -1009,
    kUrlErrorBadServerResponse = -1011,
    kUrlErrorUserAuthenticationRequired = -1013,
    kUrlErrorFileDoesNotExist = -1100,
    kUrlErrorDataLengthExceedsMaximum = -1103,
    kUrlErrorSecureConnectionFailed = -1200,
};

Error urlError(UrlErrorCode code, const std::string& failingUrl, const std::string& description);

}  // namespace orvo::net
