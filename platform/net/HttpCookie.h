// orvo::net::HttpCookie: one cookie, as a reply sets it and as a request sends it back.
//
// `domain` is either a host name, for a cookie that goes back to exactly that host, or a name with
// a leading ".", for a cookie that goes to that domain and every host under it. A cookie without
// `expiresDate` lasts as long as the process. A plain value; nothing throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/Url.h"
#include "platform/net/HttpHeaders.h"

namespace orvo::net {

struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    std::optional<Date> expiresDate;
    bool secure = false;
    bool httpOnly = false;

    // The cookie of one "Set-Cookie" field received from `url` (RFC 6265: Domain, Path, Expires,
    // Max-Age, Secure, HttpOnly); empty when the field has no name or names a Domain that does
    // not cover the URL's host.
    static std::optional<HttpCookie> fromSetCookie(std::string_view field, const Url& url,
                                                   Date now);
    // {"Cookie": "a=1; b=2"} for the cookies in order; no field for an empty list.
    static HttpHeaders requestHeaderFields(const std::vector<HttpCookie>& cookies);

    // Whether a request for `url` carries this cookie: host, path and, for a secure cookie, the
    // "https" scheme must match.
    bool matches(const Url& url) const;
    bool isExpired(Date now) const { return expiresDate && *expiresDate <= now; }
    // Cookies with the same name, domain and path replace each other.
    bool sameSlot(const HttpCookie& other) const;
};

}  // namespace orvo::net
