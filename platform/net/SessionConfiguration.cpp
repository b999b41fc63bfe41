/*
 * Fills in the two kinds of configuration and merges the header fields a request is sent with.
 */
#include "platform/net/SessionConfiguration.h"

namespace orvo::net {

SessionConfiguration SessionConfiguration::defaultConfiguration() {
    SessionConfiguration configuration;
    configuration.cookieStore = CookieStore::shared();
    return configuration;
}

SessionConfiguration SessionConfiguration::backgroundConfiguration(std::string identifier) {
    SessionConfiguration configuration;
    configuration.identifier = std::move(identifier);
    return configuration;
}

HttpHeaders SessionConfiguration::headersFor(const UrlRequest& request) const {
    HttpHeaders headers = request.headers;
    // insert() leaves fields already present alone, so the request's own value wins.
    headers.insert(additionalHeaders.begin(), additionalHeaders.end());
    if (requestCachePolicy == CachePolicy::reloadIgnoringCacheData) {
        // emplace() does not overwrite either: a Cache-Control field from the request or the
        // additional headers stays.
        headers.emplace("Cache-Control", "no-cache");
    }
    return headers;
}

}  // namespace orvo::net
