// orvo::net::SessionConfiguration: how a session sends its requests.
//
// defaultConfiguration() is for in-process sessions: it sends and stores cookies through
// CookieStore::shared(). backgroundConfiguration() names a background session; its transfers run
// in the transfer agent, which keeps no cookies. Sessions keep no cache of replies: every request
// goes to the server, and the reloadIgnoringCacheData policy also asks caches on the way for a
// fresh reply ("Cache-Control: no-cache"). A plain value, copied into the session made from it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/net/CookieStore.h"
#include "platform/net/HttpHeaders.h"
#include "platform/net/UrlRequest.h"

namespace orvo::net {

enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringCacheData };

struct SessionConfiguration {
    static SessionConfiguration defaultConfiguration();
    static SessionConfiguration backgroundConfiguration(std::string identifier);

    std::optional<std::string> identifier;  // background sessions only
    // Added to every request that does not set a field of the same name itself.
    HttpHeaders additionalHeaders;
    CachePolicy requestCachePolicy = CachePolicy::useProtocolCachePolicy;
    // The longest time a transfer may go without sending or receiving a byte (when the request
    // sets no time-out of its own), and the longest a transfer may take in all.
    Clock::Duration timeoutIntervalForRequest = std::chrono::seconds(60);
    Clock::Duration timeoutIntervalForResource = std::chrono::hours(24 * 7);
    std::shared_ptr<CookieStore> cookieStore;  // null: no cookies are sent or stored

    // The request's own fields, the additional headers it does not set, and the field the cache
    // policy asks for. Cookies are not part of it.
    HttpHeaders headersFor(const UrlRequest& request) const;
};

}  // namespace orvo::net
