/*
 * Keeps cookies in one in-memory vector guarded by a mutex, so the public members can be called
 * from several threads. Both setters go through store(), which keeps at most one cookie per name,
 * domain and path; the lookups filter out expired cookies as they copy, since nothing removes a
 * cookie at the moment it expires.
 */
#include "platform/net/CookieStore.h"

#include <algorithm>

#include "platform/dispatch/MutexLock.h"

namespace orvo::net {

const std::shared_ptr<CookieStore>& CookieStore::shared() {
    static const auto store = std::make_shared<CookieStore>();
    return store;
}

void CookieStore::setCookie(const HttpCookie& cookie) {
    MutexLock lock(mutex_);
    store(cookie);
}

void CookieStore::setCookiesFromFields(const std::vector<std::string>& setCookieFields,
                                       const Url& url) {
    const Date now = Date::now();
    MutexLock lock(mutex_);
    for (const auto& field : setCookieFields) {
        if (auto cookie = HttpCookie::fromSetCookie(field, url, now)) {
            store(*cookie);
        }
    }
}

void CookieStore::store(const HttpCookie& cookie) {
    // The old cookie goes before the expiry test, so a server deletes a cookie by sending it again
    // with a past date. A replaced cookie moves to the end of the vector.
    std::erase_if(cookies_, [&](const HttpCookie& stored) { return stored.sameSlot(cookie); });
    if (!cookie.isExpired(Date::now())) {
        cookies_.push_back(cookie);
    }
}

std::vector<HttpCookie> CookieStore::cookiesForUrl(const Url& url) const {
    const Date now = Date::now();
    std::vector<HttpCookie> result;
    {
        MutexLock lock(mutex_);
        std::copy_if(cookies_.begin(), cookies_.end(), std::back_inserter(result),
                     [&](const HttpCookie& c) { return !c.isExpired(now) && c.matches(url); });
    }
    // Stable, so cookies with paths of equal length stay in the order they were stored.
    std::stable_sort(result.begin(), result.end(), [](const HttpCookie& a, const HttpCookie& b) {
        return a.path.size() > b.path.size();
    });
    return result;
}

std::vector<HttpCookie> CookieStore::cookies() const {
    const Date now = Date::now();
    MutexLock lock(mutex_);
    std::vector<HttpCookie> result;
    std::copy_if(cookies_.begin(), cookies_.end(), std::back_inserter(result),
                 [&](const HttpCookie& c) { return !c.isExpired(now); });
    return result;
}

void CookieStore::deleteCookiesForUrl(const Url& url) {
    MutexLock lock(mutex_);
    std::erase_if(cookies_, [&](const HttpCookie& stored) { return stored.matches(url); });
}

}  // namespace orvo::net
