// orvo::Url: an absolute URL (RFC 3986 generic syntax) and percent-encoding helpers.
//
// Url::parse() accepts only an absolute URL: a scheme, then an optional "//" authority
// (user, password, host, port), a path, an optional query and an optional fragment, every part
// made of the characters RFC 3986 allows there and well-formed "%XX" escapes. Anything else
// (relative references, spaces, non-ASCII bytes, bad escapes, ports above 65535) is rejected with
// an empty result. A parsed Url keeps the text it came from as its absoluteString(); Urls compare
// equal when their absolute strings are equal.
//
// Readers: path(), user(), password(), host() and lastPathComponent() are percent-decoded; query()
// and fragment() are as written. host() has no brackets around an IPv6 literal.
//
// A Url is an immutable value, freely copied and shared between threads. Nothing throws.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The ASCII characters percentEncode() leaves as they are; every other byte is written "%XX".
using AllowedCharacters = std::bitset<128>;

AllowedCharacters allowedCharacters(std::string_view characters);
const AllowedCharacters& urlUnreservedAllowed();  // ALPHA DIGIT "-" "." "_" "~"
const AllowedCharacters& urlPathAllowed();        // unreserved, sub-delims, ":", "@", "/"
const AllowedCharacters& urlQueryAllowed();       // path characters and "?"

std::string percentEncode(std::string_view text, const AllowedCharacters& allowed);
// Empty when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

class Url {
public:
    struct QueryItem {
        std::string name;
        std::optional<std::string> value;  // empty for an item written without "="

        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    static std::optional<Url> parse(std::string_view text);
    // "file://" followed by the percent-encoded path; a relative path is made absolute against
    // the current directory.
    static Url fileUrl(std::string_view path);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;  // empty without an authority
    std::optional<int> port() const;
    std::string path() const;
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isFileUrl() const;
    // The last segment of the path ("/" for the root path, "" for an empty path).
    std::string lastPathComponent() const;
    // Adds the percent-encoded component after exactly one "/"; "/" inside it separates segments.
    Url appendingPathComponent(std::string_view component) const;

    // The query split at "&" into names and values, percent-decoded; empty pieces are skipped.
    std::vector<QueryItem> queryItems() const;
    // The same Url with its query replaced by the percent-encoded items (none removes the query).
    Url withQueryItems(const std::vector<QueryItem>& items) const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;
    void compose();

    // Components as written (percent-encoded); text_ is their composition.
    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;  // present when the Url has an authority
    std::optional<std::string> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::string text_;
};

}  // namespace orvo
