/*
 * Turns requests, replies and errors into dictionaries for the channel and back, and gives the
 * paths and checks that a session and its agent must agree on. The readers do not rely on the
 * shape of what arrives: a missing or mistyped member gives an empty result where the value cannot
 * exist without it, and a default elsewhere. The URL and header helpers serve requests and replies
 * alike, so both keep one format.
 */
#include "platform/net/detail/AgentProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/core/DeviceRoot.h"

namespace orvo::net::detail {

namespace {

Value headersToValue(const HttpHeaders& headers) {
    Dictionary fields;
    for (const auto& [name, value] : headers) {
        fields.emplace(name, value);
    }
    return fields;
}

// A field that is not text is skipped and the others are kept, so bad headers do not reject the
// whole message.
HttpHeaders headersFromValue(const Value* value) {
    HttpHeaders headers;
    if (value == nullptr || !value->isDictionary()) {
        return headers;
    }
    for (const auto& [name, field] : *value->dictionary()) {
        if (field.isText()) {
            headers.emplace(name, *field.text());
        }
    }
    return headers;
}

std::optional<Url> urlMember(const Value& value) {
    const Value* url = value.find("url");
    return url != nullptr && url->isText() ? Url::parse(*url->text()) : std::nullopt;
}

constexpr double kDefaultIdleTimeoutSeconds = 60;
constexpr double kLongestIdleTimeoutSeconds = 7 * 24 * 3600;

}  // namespace

Clock::Duration idleTimeoutOf(const Value& request) {
    const Value* timeout = request.find("timeout");
    // Zero stands for "not given": a missing or non-numeric member, a negative number and NaN all
    // fail given > 0 and take 60 s, while 1e300 is cut to 604800 s.
    const double given = timeout != nullptr ? timeout->asReal().value_or(0) : 0;
    // Out of range, a double converts to an integer duration with undefined behaviour.
    const double seconds =
        given > 0 ? std::min(given, kLongestIdleTimeoutSeconds) : kDefaultIdleTimeoutSeconds;
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

std::string transferFolderFor(const std::string& identifier) {
    return DeviceRoot::path("/var/mobile/Library/Transfers/" + identifier);
}

std::string agentSocketPath(const std::string& folder) {
    return folder + "/agent.sock";
}

std::string agentLockPath(const std::string& folder) {
    return folder + "/agent.lock";
}

bool isPrivateFolder(const std::string& folder) {
    struct stat info {};
    // lstat() does not follow a link, so a link to a folder fails S_ISDIR here.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return false;
    }
    // Mode 0755 leaves 055 under the mask and needs the chmod; 0700 leaves 0 and passes as it is.
    // A chmod that fails makes the answer false.
    return (info.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The body and timeoutInterval are not written, so a request read back by requestFromValue() has
// neither.
Value requestToValue(const UrlRequest& request) {
    return Dictionary{{"url", request.url.absoluteString()},
                      {"method", request.httpMethod},
                      {"headers", headersToValue(request.headers)}};
}

std::optional<UrlRequest> requestFromValue(const Value& value) {
    auto url = urlMember(value);
    if (!url) {
        return std::nullopt;
    }
    UrlRequest request(*url);
    // Without a text method the request keeps the default, GET; only the URL is required.
    if (const Value* method = value.find("method"); method != nullptr && method->isText()) {
        request.httpMethod = *method->text();
    }
    request.headers = headersFromValue(value.find("headers"));
    return request;
}

Value responseToValue(const HttpResponse& response) {
    return Dictionary{{"url", response.url.absoluteString()},
                      {"status", response.statusCode},
                      {"headers", headersToValue(response.headers)}};
}

std::optional<HttpResponse> responseFromValue(const Value& value) {
    auto url = urlMember(value);
    const Value* status = value.find("status");
    // A reply needs both a URL that parses and an integer status, while missing headers just read
    // as none.
    if (!url || status == nullptr || !status->asInteger()) {
        return std::nullopt;
    }
    HttpResponse response(*url);
    response.statusCode = static_cast<int>(*status->asInteger());
    response.headers = headersFromValue(value.find("headers"));
    return response;
}

Value errorToValue(const Error& error) {
    return Dictionary{{"domain", error.domain}, {"code", error.code}, {"userInfo", error.userInfo}};
}

std::optional<Error> errorFromValue(const Value& value) {
    const Value* domain = value.find("domain");
    const Value* code = value.find("code");
    if (domain == nullptr || !domain->isText() || code == nullptr || !code->asInteger()) {
        return std::nullopt;
    }
    Error error{*domain->text(), *code->asInteger(), {}};
    // The user info is optional: without a dictionary there, the error keeps its domain and code
    // and an empty user info.
    if (const Value* info = value.find("userInfo"); info != nullptr && info->isDictionary()) {
        error.userInfo = *info->dictionary();
    }
    return error;
}

std::optional<std::int64_t> integerMember(const Dictionary& message, std::string_view key) {
    const auto it = message.find(key);
    // asInteger() is itself optional, so a number it cannot give as an integer reads as empty too.
    return it == message.end() || !it->second.isNumber() ? std::nullopt : it->second.asInteger();
}

std::optional<std::string> textMember(const Dictionary& message, std::string_view key) {
    const auto it = message.find(key);
    return it == message.end() || !it->second.isText() ? std::nullopt
                                                       : std::optional(*it->second.text());
}

}  // namespace orvo::net::detail
