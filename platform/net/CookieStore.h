// orvo::net::CookieStore: the cookies that sessions send back to the servers that set them.
//
// shared() is the store of the process, used by every session made from the default
// configuration; it lives in memory for the life of the process. A cookie replaces the stored one
// with the same name, domain and path; a cookie that has expired is removed instead of stored.
// Expired cookies are never handed out.
//
// Threads: every member may be called from any thread. Errors: none; a malformed "Set-Cookie"
// field is skipped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Url.h"
#include "platform/dispatch/Mutex.h"
#include "platform/net/HttpCookie.h"

namespace orvo::net {

class CookieStore {
public:
    static const std::shared_ptr<CookieStore>& shared();

    void setCookie(const HttpCookie& cookie);
    // Stores the cookies of a reply's "Set-Cookie" fields, each read against the reply's URL.
    void setCookiesFromFields(const std::vector<std::string>& setCookieFields, const Url& url);

    // The cookies a request for `url` carries, longest path first.
    std::vector<HttpCookie> cookiesForUrl(const Url& url) const;
    std::vector<HttpCookie> cookies() const;

    // Deletes every cookie that a request for `url` would carry.
    void deleteCookiesForUrl(const Url& url);

private:
    void store(const HttpCookie& cookie) ORVO_REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::vector<HttpCookie> cookies_ ORVO_GUARDED_BY(mutex_);
};

}  // namespace orvo::net
