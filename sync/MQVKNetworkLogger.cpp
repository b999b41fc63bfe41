/*
 * Writes one masked line per HTTP request to standard error when the user defaults ask for it. The
 * URL goes through maskedText(), while the body goes through formattedData(), which picks between
 * two ways: parsed JSON is masked member by member in maskedJSON(), and anything else as raw text
 * in maskedText(). The two meet again, since strings inside JSON are passed to maskedText() as
 * well. Both decide by name through isSecretName(), so a new kind of secret name belongs there.
 */
#include "sync/MQVKNetworkLogger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <regex>
#include <string>

#include "model/support/QVKSharedConstants.h"
#include "platform/core/Clock.h"
#include "platform/core/Json.h"
#include "platform/core/StringFormat.h"
#include "platform/defaults/UserDefaults.h"

namespace {

// The local time of day of the logged request, "HH:MM:SS".
std::string timeOfDay(orvo::Date date) {
    // Rounds down instead of toward zero, so a time before 1970 also falls into the right second.
    const auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970()));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // plain char can give for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Replaces each match of `pattern` in `text` by what `replacement` makes of it.
std::string replaceMatches(const std::string& text, const std::regex& pattern,
                           const std::function<std::string(const std::smatch&)>& replacement) {
    // Copies the stretch before each match, then the replacement, and finally the tail.
    // Replacements are not searched again, and text without a match comes back unchanged.
    std::string result;
    auto rest = text.cbegin();
    for (std::sregex_iterator match(text.cbegin(), text.cend(), pattern), end; match != end;
         ++match) {
        result.append(rest, (*match)[0].first);
        result += replacement(*match);
        rest = (*match)[0].second;
    }
    result.append(rest, text.cend());
    return result;
}

std::string textOf(const orvo::Data& data) {
    return std::string(data.begin(), data.end());
}

}  // namespace

void MQVKNetworkLogger::logRequestWithURL(const orvo::Url& url, const std::string& method,
                                          const orvo::Data& response,
                                          const std::optional<orvo::Error>& error) {
    // Comes before the first use of the shared constants in this call, including the cookie name
    // that masking compares with.
    QVKSharedConstants::initialize();
    const auto defaults = orvo::UserDefaults::standard();
    // Checked first, so a request costs no masking or formatting while logging is off.
    if (!defaults->boolean(kQVKNetworkLoggerSpamKey)) {
        return;
    }
    const std::string maskedURL = maskedText(url.absoluteString());
    const std::string time = timeOfDay(orvo::Clock::wall());
    const std::string line =
        defaults->boolean(kQVKNetworkLoggerDataKey)
            ? orvo::formatString("\n(%@) %@: %@ \n%@\n\n", time, method, maskedURL,
                                 formattedData(response, error))
            : orvo::formatString("\n(%@) %@: %@ \n\n", time, method, maskedURL);
    // Stdio locks the stream for each call, so one fwrite for the whole line keeps lines from
    // different threads from mixing.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string MQVKNetworkLogger::formattedData(const orvo::Data& data,
                                             const std::optional<orvo::Error>& error) {
    const std::string text = textOf(data);
    if (!error) {
        const auto json = orvo::Json::parse(text);
        // A bare JSON string or number is handled as text, like a body that does not parse.
        if (json && (json->isDictionary() || json->isArray())) {
            return orvo::Json::write(maskedJSON(*json), {.pretty = true});
        }
    }
    return maskedText(text);
}

bool MQVKNetworkLogger::isSecretName(std::string_view name) {
    const std::string lower = lowercased(name);
    // Matches anywhere in the name, so "accessTokenId" counts as secret; the cookie name below
    // must match as a whole, in any case.
    for (const char* part : {"token", "ticket", "cookie", "session"}) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    return lower == lowercased(QVKSharedConstants::JXCookieName());
}

orvo::Value MQVKNetworkLogger::maskedJSON(const orvo::Value& value) {
    if (const orvo::Dictionary* members = value.dictionary()) {
        orvo::Dictionary masked;
        for (const auto& [name, member] : *members) {
            // A secret member is replaced whole, without looking inside: {"session":{"id":5}}
            // becomes {"session":"<masked>"}. Other members are searched at every depth.
            masked.emplace(name, isSecretName(name) ? orvo::Value(kMask) : maskedJSON(member));
        }
        return masked;
    }
    if (const orvo::Array* elements = value.array()) {
        orvo::Array masked;
        for (const auto& element : *elements) {
            masked.push_back(maskedJSON(element));
        }
        return masked;
    }
    if (const std::string* text = value.text()) {
        // A string under a harmless name may still carry a URL or a cookie line. Numbers, booleans
        // and null pass through unchanged.
        return maskedText(*text);
    }
    return value;
}

std::string MQVKNetworkLogger::maskedText(const std::string& text) {
    // Never destroyed: requests are logged on queue threads, also while the process exits.
    static const auto& cookieLine =
        *new const std::regex("((?:set-)?cookie)[ \\t]*:[^\\r\\n]*", std::regex::icase);
    // A quoted member name, then a quoted value (perhaps cut off) or a bare one.
    static const auto& member = *new const std::regex(
        "\"((?:[^\"\\\\]|\\\\.)*)\"(\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)");
    static const auto& pair = *new const std::regex("([A-Za-z0-9_.\\-\\[\\]]+)=([^&;\\s\"]*)");
    // Service tickets are found by their prefix, whatever the name in front of them.
    static const auto& ticket = *new const std::regex("HXMTKN[^\\s\"&;,}\\]]*");

    // Runs first and drops the rest of the line, as one cookie line can hold several pairs:
    // "Cookie: a=1; b=2" becomes "Cookie: <masked>".
    std::string masked = replaceMatches(
        text, cookieLine, [](const std::smatch& match) { return match[1].str() + ": " + kMask; });
    // The mask is always written in quotes, so a bare or cut-off value also ends up quoted:
    // "sessionId":42 becomes "sessionId":"<masked>".
    masked = replaceMatches(masked, member, [](const std::smatch& match) {
        return isSecretName(match[1].str())
                   ? "\"" + match[1].str() + "\"" + match[2].str() + "\"" + kMask + "\""
                   : match[0].str();
    });
    // A value ends at "&", ";", a space or a quote, so "ticket=abc&x=1" becomes
    // "ticket=<masked>&x=1".
    masked = replaceMatches(masked, pair, [](const std::smatch& match) {
        return isSecretName(match[1].str()) ? match[1].str() + "=" + kMask : match[0].str();
    });
    // kMask serves as a format string here, where "$" has a special meaning; the mask must not
    // contain one.
    return std::regex_replace(masked, ticket, kMask);
}
