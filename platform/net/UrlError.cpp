/*
 * Builds, without checking them, one Error from a code, a URL text and a description.
 */
#include "platform/net/UrlError.h"

namespace orvo::net {

Error urlError(UrlErrorCode code, const std::string& failingUrl, const std::string& description) {
    return Error{
        kUrlErrorDomain, code,
        Dictionary{{kLocalizedDescriptionKey, description}, {kUrlErrorFailingUrlKey, failingUrl}}};
}

}  // namespace orvo::net
