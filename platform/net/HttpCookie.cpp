/*
 * Turns "Set-Cookie" fields into cookies, decides which requests carry them and writes the
 * "Cookie" field. fromSetCookie() reads the name and value, lets readAttribute() collect the
 * attributes one by one, and only then settles domain, path and expiry, because these depend on
 * the whole field or on the URL. The leading "." it puts on a domain is what matches() later reads
 * to tell a domain cookie from one bound to a single host.
 */
#include "platform/net/HttpCookie.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace orvo::net {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// RFC 6265 5.1.3: the host is the domain or ends with "." followed by it.
bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) {
        return true;
    }
    // The character before the suffix must be a dot: for example.com, a.example.com passes (13 -
    // 11 - 1 = 1, a dot) while badexample.com fails.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4: the folder of the request path, "/" when it has none.
std::string defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return "/";
    }
    const auto slash = requestPath.rfind('/');
    // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/".
    return slash == 0 ? "/" : requestPath.substr(0, slash);
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    const std::string path = requestPath.empty() ? "/" : requestPath;
    if (!path.starts_with(cookiePath)) {
        return false;
    }
    // A prefix counts only at a folder boundary: "/docs" covers "/docs" and "/docs/x" but not
    // "/docsx". The size test comes first, so the index below stays in range.
    return path.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           path[cookiePath.size()] == '/';
}

struct Attributes {
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::optional<Date> expires;
    std::optional<Date> maxAgeExpiry;
    bool secure = false;
    bool httpOnly = false;
};

void readAttribute(std::string_view pair, Date now, Attributes& attributes) {
    const auto equals = pair.find('=');
    // Without an "=", as in "Secure", substr(0, npos) takes the whole pair as the key.
    const std::string key = lowercased(trimmed(pair.substr(0, equals)));
    const std::string value(equals == std::string_view::npos ? std::string_view()
                                                             : trimmed(pair.substr(equals + 1)));
    if (key == "domain" && !value.empty()) {
        attributes.domain = lowercased(value.front() == '.' ? value.substr(1) : value);
    } else if (key == "path" && !value.empty() && value.front() == '/') {
        attributes.path = value;
    } else if (key == "expires") {
        const time_t seconds = curl_getdate(value.c_str(), nullptr);
        // curl_getdate() returns -1 for a date it cannot read; the attribute then changes nothing.
        if (seconds != -1) {
            attributes.expires = Date(static_cast<double>(seconds));
        }
    } else if (key == "max-age") {
        long long seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        // The whole value must be a number that fits: "60s" is ignored. Zero or a negative number
        // gives an expiry that isExpired() already counts as past.
        if (error == std::errc() && end == value.data() + value.size()) {
            attributes.maxAgeExpiry = now.addingSeconds(static_cast<double>(seconds));
        }
    } else if (key == "secure") {
        attributes.secure = true;
    } else if (key == "httponly") {
        attributes.httpOnly = true;
    }
}

}  // namespace

std::optional<HttpCookie> HttpCookie::fromSetCookie(std::string_view field, const Url& url,
                                                    Date now) {
    const auto host = url.host();
    if (!host) {
        return std::nullopt;
    }
    const std::string requestHost = lowercased(*host);
    const auto semicolon = field.find(';');
    const std::string_view first = field.substr(0, semicolon);
    const auto equals = first.find('=');
    if (equals == std::string_view::npos || trimmed(first.substr(0, equals)).empty()) {
        return std::nullopt;
    }
    HttpCookie cookie;
    cookie.name = trimmed(first.substr(0, equals));
    cookie.value = trimmed(first.substr(equals + 1));

    Attributes attributes;
    std::string_view rest =
        semicolon == std::string_view::npos ? std::string_view() : field.substr(semicolon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(';');
        readAttribute(rest.substr(0, next), now, attributes);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    // A server may name its own host or a parent domain; any other Domain discards the whole
    // cookie, not just the attribute.
    if (attributes.domain) {
        if (!domainMatches(requestHost, *attributes.domain)) {
            return std::nullopt;
        }
        cookie.domain = "." + *attributes.domain;
    } else {
        cookie.domain = requestHost;
    }
    cookie.path = attributes.path.value_or(defaultPath(url.path()));
    // Max-Age wins over Expires whichever comes first in the field; with neither, the cookie has
    // no expiry.
    cookie.expiresDate = attributes.maxAgeExpiry ? attributes.maxAgeExpiry : attributes.expires;
    cookie.secure = attributes.secure;
    cookie.httpOnly = attributes.httpOnly;
    return cookie;
}

HttpHeaders HttpCookie::requestHeaderFields(const std::vector<HttpCookie>& cookies) {
    if (cookies.empty()) {
        return {};
    }
    std::string text;
    for (const auto& cookie : cookies) {
        if (!text.empty()) {
            text += "; ";
        }
        text += cookie.name + "=" + cookie.value;
    }
    return {{"Cookie", text}};
}

bool HttpCookie::matches(const Url& url) const {
    const auto host = url.host();
    if (!host) {
        return false;
    }
    const std::string requestHost = lowercased(*host);
    // The dot is stripped before the comparison, so ".example.com" also covers example.com itself.
    const bool hostMatches = domain.starts_with('.') ? domainMatches(requestHost, domain.substr(1))
                                                     : requestHost == lowercased(domain);
    if (!hostMatches || !pathMatches(url.path(), path)) {
        return false;
    }
    return !secure || lowercased(url.scheme()) == "https";
}

// Only the domain ignores case. ".example.com" and "example.com" differ, so a domain cookie and a
// host cookie of one name can exist side by side.
bool HttpCookie::sameSlot(const HttpCookie& other) const {
    return name == other.name && lowercased(domain) == lowercased(other.domain) &&
           path == other.path;
}

}  // namespace orvo::net
