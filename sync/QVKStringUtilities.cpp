/*
 * Percent-encodes text, passing the platform's encoder the unreserved characters as allowed.
 */
#include "sync/QVKStringUtilities.h"

#include "platform/core/Url.h"

std::string stringByPercentEncodingForHTTP(std::string_view text) {
    return orvo::percentEncode(text, orvo::urlUnreservedAllowed());
}
