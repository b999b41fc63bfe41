/*
 * Checks how cookies are read, matched and sent. One table of cases turns a Set-Cookie field, the
 * URL it came from and a fixed time into a cookie and compares its attributes; a second table asks
 * whether a cookie built by hand belongs to a request URL. A last test joins several cookies into
 * the header of a request. Rows in both tables carry the name under which their test appears, so a
 * new rule is added as a row.
 */
#include "platform/net/HttpCookie.h"

#include <gtest/gtest.h>

namespace orvo::net {
namespace {

// A fixed present keeps relative lifetimes exact: Max-Age=60 must give 1'700'000'060. It lies
// after the Expires date of 2015 in the table, so those rows also show that a cookie already
// expired is still parsed.
const Date kNow(1'700'000'000.0);

struct ParseCase {
    std::string name;
    std::string field;
    std::string url;
    // When false, the fields below are not compared, because the test ends once the refusal is
    // confirmed.
    bool accepted;
    std::string domain;
    std::string path;
    std::optional<double> expires;  // seconds since 1970
    bool secure;
};

class HttpCookieParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HttpCookieParseTest, ReadsTheAttributesOfASetCookieField) {
    const auto& c = GetParam();
    const auto cookie = HttpCookie::fromSetCookie(c.field, *Url::parse(c.url), kNow);
    ASSERT_EQ(cookie.has_value(), c.accepted);
    if (!cookie) {
        return;
    }
    EXPECT_EQ(cookie->domain, c.domain);
    EXPECT_EQ(cookie->path, c.path);
    // Dates are compared as optional seconds, so a session cookie, which has no date, equals an
    // expected nullopt and nothing else.
    EXPECT_EQ(
        cookie->expiresDate ? std::optional(cookie->expiresDate->secondsSince1970()) : std::nullopt,
        c.expires);
    EXPECT_EQ(cookie->secure, c.secure);
}

// In the first row the host is lowered to portal.test and the default path drops the last segment:
// /zq/login/with_jx gives /zq/login. A Domain attribute keeps its leading dot, which tells it from
// a host-only cookie.
INSTANTIATE_TEST_SUITE_P(
    Fields, HttpCookieParseTest,
    ::testing::Values(
        ParseCase{"HostOnlyWithDefaultPath", "a=1", "https://Portal.Test/zq/login/with_jx", true,
                  "portal.test", "/zq/login", std::nullopt, false},
        ParseCase{"DomainAndPath", "a=1; Domain=.test; Path=/zq; Secure; HttpOnly",
                  "https://portal.test/", true, ".test", "/zq", std::nullopt, true},
        ParseCase{"MaxAgeWinsOverExpires", "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60",
                  "https://p.test/", true, "p.test", "/", 1'700'000'060.0, false},
        ParseCase{"Expires", "a=1; expires=Wed, 21 Oct 2015 07:28:00 GMT", "https://p.test/", true,
                  "p.test", "/", 1'445'412'480.0, false},
        ParseCase{"ForeignDomainRefused", "a=1; Domain=example.com", "https://p.test/", false, "",
                  "", std::nullopt, false},
        ParseCase{"NoNameRefused", "=1", "https://p.test/", false, "", "", std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

struct MatchCase {
    std::string name;
    // With a leading dot the cookie covers subdomains; without one it belongs to that exact host.
    std::string domain;
    std::string path;
    bool secure;
    std::string url;
    bool matches;
};

class HttpCookieMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(HttpCookieMatchTest, GoesOnlyToItsHostsPathsAndSchemes) {
    const auto& c = GetParam();
    const HttpCookie cookie{"a", "1", c.domain, c.path, std::nullopt, c.secure, false};
    EXPECT_EQ(cookie.matches(*Url::parse(c.url)), c.matches);
}

// Prefixes and suffixes count at a boundary: /zq covers /zq/feedback but not /zqx, and
// .portal.test covers a.portal.test but not xportal.test.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpCookieMatchTest,
    ::testing::Values(
        MatchCase{"SameHost", "portal.test", "/", false, "https://portal.test/x", true},
        MatchCase{"HostOnlyNotSubdomain", "portal.test", "/", false, "https://a.portal.test/",
                  false},
        MatchCase{"DomainCoversSubdomain", ".portal.test", "/", false, "https://a.portal.test/",
                  true},
        MatchCase{"DomainNotSuffixOfName", ".portal.test", "/", false, "https://xportal.test/",
                  false},
        MatchCase{"PathPrefixAtSlash", "p.test", "/zq", false, "https://p.test/zq/feedback", true},
        MatchCase{"PathPrefixInsideSegment", "p.test", "/zq", false, "https://p.test/zqx", false},
        MatchCase{"SecureNotOverHttp", "p.test", "/", true, "http://p.test/", false}),
    [](const auto& info) { return info.param.name; });

TEST(HttpCookieTest, RequestHeaderFieldsJoinTheCookiesInOrder) {
    const auto cookie = [](std::string name, std::string value) {
        HttpCookie made;
        made.name = std::move(name);
        made.value = std::move(value);
        made.domain = "p.test";
        return made;
    };
    // The value x%2B must go out exactly as stored, neither decoded nor escaped again.
    const std::vector<HttpCookie> cookies{cookie("a", "1"), cookie("b", "x%2B")};
    EXPECT_EQ(HttpCookie::requestHeaderFields(cookies), (HttpHeaders{{"Cookie", "a=1; b=x%2B"}}));
    // Without cookies there is no Cookie field at all, rather than one with an empty value.
    EXPECT_TRUE(HttpCookie::requestHeaderFields({}).empty());
}

}  // namespace
}  // namespace orvo::net
