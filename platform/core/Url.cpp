/*
 * Splits a URL text into components, checks them and joins them again. Components stay
 * percent-encoded as written and are decoded only when read, so an escaped separator is not
 * mistaken for a real one. Functions that return a changed Url alter the components of a copy and
 * then call compose(), which rebuilds the text used for comparison. The character sets are built
 * from one another on first use and serve both checking and encoding.
 */
#include "platform/core/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orvo {
namespace {

constexpr std::string_view kSubDelims = "!$&'()*+,;=";

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 128;
}

// Returns -1 for a character that is no hexadecimal digit; both cases of the letters are accepted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// True when text[at] starts a "%XX" escape.
bool isEscapeAt(std::string_view text, std::size_t at) {
    return at + 2 < text.size() && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0;
}

// The characters must be ASCII, because std::bitset::reset throws for a position outside its 128
// bits.
AllowedCharacters without(AllowedCharacters set, std::string_view characters) {
    for (char c : characters) {
        set.reset(static_cast<unsigned char>(c));
    }
    return set;
}

const AllowedCharacters& regNameAllowed() {
    static const AllowedCharacters set = urlUnreservedAllowed() | allowedCharacters(kSubDelims);
    return set;
}

const AllowedCharacters& userInfoAllowed() {
    static const AllowedCharacters set = regNameAllowed() | allowedCharacters(":");
    return set;
}

// Query item names and values: the query's characters less the item separators, and "+",
// which many servers read as a space.
const AllowedCharacters& queryItemAllowed() {
    static const AllowedCharacters set = without(urlQueryAllowed(), "&=+");
    return set;
}

// True when every character is allowed or starts a well-formed "%XX" escape.
bool isValidComponent(std::string_view text, const AllowedCharacters& allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (!isEscapeAt(text, i)) {
                return false;
            }
            // Together with the loop's own step this passes the whole escape, so its two digits
            // are not checked against the allowed set.
            i += 2;
        } else if (!isAscii(c) || !allowed.test(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The first character must be a letter; the later ones may also be digits, "+", "-" or ".". The
// case is kept as written, which is why isFileUrl() lowers it before comparing.
bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAscii(c) &&
               (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    });
}

// An empty port is refused, so "host:" does not parse. The limit of five digits, checked before
// the conversion, keeps std::stoi from overflowing here and in port().
bool isValidPort(std::string_view port) {
    if (port.empty() || port.size() > 5) {
        return false;
    }
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    return std::stoi(std::string(port)) <= 65535;
}

// Expects the brackets to be part of the literal, so it must be at least two characters long.
// inet_pton returns 1 only for a well-formed address.
bool isValidIpv6Literal(std::string_view literal) {
    in6_addr address;
    std::string text(literal.substr(1, literal.size() - 2));
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Splits "host[:port]" and checks both; an IPv6 host stays in its brackets.
bool splitHostPort(std::string_view hostPort, std::string& host, std::optional<std::string>& port) {
    std::size_t hostEnd = hostPort.find(':');
    if (!hostPort.empty() && hostPort.front() == '[') {
        std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos || !isValidIpv6Literal(hostPort.substr(0, close + 1))) {
            return false;
        }
        // The colon found first lies inside the address, so the end of the host is set anew: in
        // "[::1]:8080" the bracket closes at 4, the host ends at 5 and the port is "8080".
        hostEnd = close + 1;
        if (hostEnd != hostPort.size() && hostPort[hostEnd] != ':') {
            return false;
        }
    } else if (!isValidComponent(hostPort.substr(0, hostEnd), regNameAllowed())) {
        return false;
    }
    host = std::string(hostPort.substr(0, hostEnd));
    // Covers both a host without a colon, where hostEnd is npos, and a bracketed host that ends
    // the text. The port then stays absent.
    if (hostEnd >= hostPort.size()) {
        return true;
    }
    port = std::string(hostPort.substr(hostEnd + 1));
    return isValidPort(*port);
}

// Expects text that parse() has checked or percentEncode() has written; a malformed escape would
// turn the whole result into an empty string.
std::string decoded(std::string_view validText) {
    return percentDecode(validText).value_or(std::string());
}

// Cuts "<separator>rest" off the end of text, returning rest.
std::optional<std::string> cutSuffix(std::string_view& text, char separator) {
    // The first separator counts: "a=b=c" cut at "=" leaves "a" and returns "b=c". A separator at
    // the very end returns an empty string, unlike a missing one, which returns no value and
    // leaves the text alone.
    std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string suffix(text.substr(at + 1));
    text = text.substr(0, at);
    return suffix;
}

}  // namespace

AllowedCharacters allowedCharacters(std::string_view characters) {
    AllowedCharacters set;
    for (char c : characters) {
        // Characters outside ASCII are skipped, since the set has no bits for them.
        if (isAscii(c)) {
            set.set(static_cast<unsigned char>(c));
        }
    }
    return set;
}

const AllowedCharacters& urlUnreservedAllowed() {
    static const AllowedCharacters set =
        allowedCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return set;
}

const AllowedCharacters& urlPathAllowed() {
    static const AllowedCharacters set = regNameAllowed() | allowedCharacters(":@/");
    return set;
}

const AllowedCharacters& urlQueryAllowed() {
    static const AllowedCharacters set = urlPathAllowed() | allowedCharacters("?");
    return set;
}

// Works on bytes, so a UTF-8 "é" becomes "%C3%A9". The URL sets here don't contain "%", so with
// them text that is already encoded gets encoded again: "%20" becomes "%2520".
std::string percentEncode(std::string_view text, const AllowedCharacters& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 128 && allowed.test(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// The result may hold any byte, including zero bytes and invalid UTF-8.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string decodedText;
    decodedText.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decodedText += text[i];
            continue;
        }
        if (!isEscapeAt(text, i)) {
            return std::nullopt;
        }
        decodedText += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return decodedText;
}

std::optional<Url> Url::parse(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !isValidScheme(text.substr(0, colon))) {
        return std::nullopt;
    }
    Url url;
    url.scheme_ = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment is cut before the query because it may itself contain "?". Both go before the
    // authority is looked for, so that a "/" or "@" inside them can't be taken for part of it.
    url.fragment_ = cutSuffix(rest, '#');
    url.query_ = cutSuffix(rest, '?');
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t pathStart = std::min(rest.find('/'), rest.size());
        std::string_view authority = rest.substr(0, pathStart);
        rest.remove_prefix(pathStart);
        std::string_view userInfo;
        // The first "@" ends the user information. A second one would stay in the host, where it
        // is not allowed, so the text is rejected.
        if (std::size_t at = authority.find('@'); at != std::string_view::npos) {
            userInfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            if (!isValidComponent(userInfo, userInfoAllowed())) {
                return std::nullopt;
            }
            // Cutting the password shortens userInfo to the user name, so this must come before
            // user_ is set. Later colons belong to the password.
            url.password_ = cutSuffix(userInfo, ':');
            url.user_ = std::string(userInfo);
        }
        if (!splitHostPort(authority, url.host_.emplace(), url.port_)) {
            return std::nullopt;
        }
    }
    url.path_ = std::string(rest);
    if (!isValidComponent(url.path_, urlPathAllowed()) ||
        !isValidComponent(url.query_.value_or(""), urlQueryAllowed()) ||
        !isValidComponent(url.fragment_.value_or(""), urlQueryAllowed())) {
        return std::nullopt;
    }
    url.compose();
    return url;
}

Url Url::fileUrl(std::string_view path) {
    // With the error code, absolute() reports a failure instead of throwing it; the path is then
    // used as given.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    Url url;
    url.scheme_ = "file";
    url.host_ = "";
    // "?" and "#" are not path characters, so in a file name they become "%3F" and "%23" and can't
    // start a query or fragment.
    url.path_ = percentEncode(error ? std::string(path) : absolute.string(), urlPathAllowed());
    url.compose();
    return url;
}

void Url::compose() {
    text_ = scheme_ + ":";
    if (host_) {
        text_ += "//";
        if (user_) {
            text_ += *user_ + (password_ ? ":" + *password_ : "") + "@";
        }
        text_ += *host_ + (port_ ? ":" + *port_ : "");
    }
    text_ += path_;
    if (query_) {
        text_ += "?" + *query_;
    }
    if (fragment_) {
        text_ += "#" + *fragment_;
    }
}

std::optional<std::string> Url::user() const {
    return user_ ? std::optional(decoded(*user_)) : std::nullopt;
}

std::optional<std::string> Url::password() const {
    return password_ ? std::optional(decoded(*password_)) : std::nullopt;
}

std::optional<std::string> Url::host() const {
    if (!host_) {
        return std::nullopt;
    }
    // Only an IPv6 literal starts with a bracket, and the check in parse() guarantees the closing
    // one.
    if (!host_->empty() && host_->front() == '[') {
        return host_->substr(1, host_->size() - 2);
    }
    return decoded(*host_);
}

std::optional<int> Url::port() const {
    return port_ ? std::optional(std::stoi(*port_)) : std::nullopt;
}

std::string Url::path() const {
    return decoded(path_);
}

bool Url::isFileUrl() const {
    std::string lower = scheme_;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "file";
}

// Trailing slashes are ignored: "/a/b//" gives "b". Decoding comes after the split, so "/a/b%2Fc"
// gives "b/c". A path without a slash is returned whole, as npos + 1 is 0.
std::string Url::lastPathComponent() const {
    std::string_view path = path_;
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return path.empty() ? "" : "/";
    }
    path = path.substr(0, end + 1);
    return decoded(path.substr(path.rfind('/') + 1));
}

Url Url::appendingPathComponent(std::string_view component) const {
    // Leading slashes are dropped, and a component made of nothing else becomes empty, which
    // leaves the path ending in "/". The query and fragment are kept.
    component.remove_prefix(std::min(component.find_first_not_of('/'), component.size()));
    Url url = *this;
    if (url.path_.empty() || url.path_.back() != '/') {
        url.path_ += '/';
    }
    url.path_ += percentEncode(component, urlPathAllowed());
    url.compose();
    return url;
}

// Splits before decoding, so "%26" and "%3D" inside a value stay part of it. "a=1&&b&c=" gives a
// with "1", b without a value and c with an empty one. A "+" is not turned into a space.
std::vector<Url::QueryItem> Url::queryItems() const {
    std::vector<QueryItem> items;
    std::string_view query = query_ ? std::string_view(*query_) : std::string_view();
    while (!query.empty()) {
        std::size_t end = std::min(query.find('&'), query.size());
        std::string_view piece = query.substr(0, end);
        // The last piece has no "&" after it, so the step is held to what is left.
        query.remove_prefix(std::min(end + 1, query.size()));
        if (piece.empty()) {
            continue;
        }
        QueryItem item;
        if (std::optional<std::string> value = cutSuffix(piece, '=')) {
            item.value = decoded(*value);
        }
        item.name = decoded(piece);
        items.push_back(std::move(item));
    }
    return items;
}

Url Url::withQueryItems(const std::vector<QueryItem>& items) const {
    Url url = *this;
    url.query_.reset();
    for (const QueryItem& item : items) {
        // Escaping "&", "=" and "+" lets queryItems() read the same text back: the name "a b" with
        // the value "1+1" is written "a%20b=1%2B1".
        std::string piece = percentEncode(item.name, queryItemAllowed());
        if (item.value) {
            piece += "=" + percentEncode(*item.value, queryItemAllowed());
        }
        url.query_ = url.query_ ? *url.query_ + "&" + piece : piece;
    }
    url.compose();
    return url;
}

}  // namespace orvo
