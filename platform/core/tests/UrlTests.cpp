#include "platform/core/Url.h"

#include <gtest/gtest.h>

namespace orvo {

// Readable failure messages for query item lists.
static void PrintTo(const Url::QueryItem& item, std::ostream* out) {
    *out << item.name << (item.value ? "=" + *item.value : "");
}

namespace {

using Item = Url::QueryItem;

struct ComponentCase {
    const char* text;
    const char* scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

void PrintTo(const ComponentCase& c, std::ostream* out) {
    *out << c.text;
}

class UrlComponentTest : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(UrlComponentTest, ParsesComponentsAndKeepsText) {
    const ComponentCase& c = GetParam();
    std::optional<Url> url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->user(), c.user);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Valid, UrlComponentTest,
    ::testing::Values(
        ComponentCase{"https://user:pa%20ss@Example.com:8443/a/b%20c?x=1&y=%2F#frag", "https",
                      "user", "pa ss", "Example.com", 8443, "/a/b c", "x=1&y=%2F", "frag"},
        ComponentCase{"http://localhost:3000/feedback",
                      "http",
                      {},
                      {},
                      "localhost",
                      3000,
                      "/feedback",
                      {},
                      {}},
        ComponentCase{"https://h", "https", {}, {}, "h", {}, "", {}, {}},
        ComponentCase{"http://[::1]:8080/x?", "http", {}, {}, "::1", 8080, "/x", "", {}},
        ComponentCase{"file:///tmp/a%20b", "file", {}, {}, "", {}, "/tmp/a b", {}, {}},
        ComponentCase{
            "mailto:someone@example.com", "mailto", {}, {}, {}, {}, "someone@example.com", {}, {}},
        ComponentCase{
            "x-app+v1.2://h/p?q=/?#a/?", "x-app+v1.2", {}, {}, "h", {}, "/p", "q=/?", "a/?"}));

TEST(UrlTest, RejectsTextThatIsNotAnAbsoluteUrl) {
    for (const char* text :
         {"", "example.com/path", "/absolute/path", "relative/path", "://host", "1http://host",
          "ht tp://host", "http://host/a b", "http://host/%zz", "http://host/%4",
          "http://host:99999/", "http://host:/", "http://host:8a/", "http://[::1/", "http://[zz]/",
          "http://ho^st/", "http://host/caf\xC3\xA9", "http://host/#a#b", "http://us er@host/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(UrlTest, AppendingPathComponentAddsOneSlashAndEncodes) {
    struct Case {
        const char* base;
        const char* component;
        const char* expected;
    };
    const Case cases[] = {
        {"https://h/", "zq", "https://h/zq"},
        {"http://localhost:3000/feedback", "zq", "http://localhost:3000/feedback/zq"},
        {"https://h", "zq", "https://h/zq"},
        {"https://h/a/", "/b", "https://h/a/b"},
        {"https://h/a", "b c/d", "https://h/a/b%20c/d"},
        {"https://h/a", "x?y#z%", "https://h/a/x%3Fy%23z%25"},
        {"https://h/a?q=1#f", "b", "https://h/a/b?q=1#f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Url::parse(c.base)->appendingPathComponent(c.component).absoluteString(),
                  c.expected)
            << c.base << " + " << c.component;
    }
}

TEST(UrlTest, LastPathComponentIsDecodedLastSegment) {
    EXPECT_EQ(Url::parse("https://h/a/b%20c")->lastPathComponent(), "b c");
    EXPECT_EQ(Url::parse("https://h/a/b/")->lastPathComponent(), "b");
    EXPECT_EQ(Url::parse("https://h/")->lastPathComponent(), "/");
    EXPECT_EQ(Url::parse("https://h")->lastPathComponent(), "");
}

TEST(UrlTest, FileUrlRoundTripsPath) {
    Url url = Url::fileUrl("/tmp/a b/c#1.txt");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b/c%231.txt");
    EXPECT_TRUE(url.isFileUrl());
    EXPECT_EQ(url.path(), "/tmp/a b/c#1.txt");
    EXPECT_EQ(url.lastPathComponent(), "c#1.txt");
    EXPECT_EQ(Url::parse(url.absoluteString()), url);
    EXPECT_TRUE(Url::parse("FILE:///x")->isFileUrl());
    EXPECT_FALSE(Url::parse("https://h/x")->isFileUrl());
    EXPECT_EQ(Url::fileUrl("relative").path().front(), '/');
}

TEST(UrlTest, PercentEncodingRoundTrips) {
    const std::string texts[] = {"plain", "a b&c=d/e?f#g", "caf\xC3\xA9 100%", "~-._", ""};
    for (const std::string& text : texts) {
        std::string encoded = percentEncode(text, urlUnreservedAllowed());
        EXPECT_EQ(encoded.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
                  std::string::npos)
            << encoded;
        EXPECT_EQ(percentDecode(encoded), text);
    }
    EXPECT_EQ(percentEncode("a b/c", urlPathAllowed()), "a%20b/c");
    EXPECT_EQ(percentEncode("a?b", urlQueryAllowed()), "a?b");
    EXPECT_EQ(percentEncode("ab", allowedCharacters("a")), "a%62");
    EXPECT_EQ(percentDecode("%41%c3%A9+"), "A\xC3\xA9+");
    EXPECT_EQ(percentDecode("%4"), std::nullopt);
    EXPECT_EQ(percentDecode("%g1"), std::nullopt);
}

TEST(UrlTest, ReadsQueryItems) {
    std::vector<Item> items = Url::parse("https://h/p?a=1&b=&c&&d=x%20y+z&e=f=g")->queryItems();
    std::vector<Item> expected = {
        {"a", "1"}, {"b", ""}, {"c", std::nullopt}, {"d", "x y+z"}, {"e", "f=g"}};
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(Url::parse("https://h/p")->queryItems().empty());
}

TEST(UrlTest, BuildsQueryItemsEncoded) {
    Url base = *Url::parse("https://h/p?old=1#top");
    std::vector<Item> items = {{"q", "a b&c=d+e/?"}, {"flag", std::nullopt}, {"n\xC3\xA9", ""}};
    Url url = base.withQueryItems(items);
    EXPECT_EQ(url.absoluteString(), "https://h/p?q=a%20b%26c%3Dd%2Be/?&flag&n%C3%A9=#top");
    EXPECT_EQ(url.queryItems(), items);
    EXPECT_EQ(base.withQueryItems({}).absoluteString(), "https://h/p#top");
}

TEST(UrlTest, EqualityIsByAbsoluteString) {
    EXPECT_EQ(Url::parse("https://h/a"), Url::parse("https://h/a"));
    EXPECT_NE(Url::parse("https://h/a"), Url::parse("https://H/a"));
    EXPECT_EQ(Url::parse("https://h")->appendingPathComponent("a"), Url::parse("https://h/a"));
}

}  // namespace
}  // namespace orvo
