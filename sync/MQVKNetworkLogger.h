// MQVKNetworkLogger: the request log of the HTTP client, switched by two user defaults read on
// every request: "NetworkLoggerSpam" (write the line to the console, standard error, at all) and
// "NetworkLoggerData" (include the reply body).
//
// A line is "\n(<build time>) <method>: <URL> \n<body>\n\n", or without the body
// "\n(<build time>) <method>: <URL> \n\n"; the build time is the time of day at which this file
// was compiled ("hh:mm:ss"), the same in every line. A JSON body is written pretty-printed;
// a body that is not JSON, or the body of a failed request, as its UTF-8 text.
//
// Secrets never reach the log, on any of these paths: the values of members and parameters whose
// name holds "token", "ticket", "cookie" or "session" (any case), or is the single-sign-on cookie
// name, are replaced by "<masked>" in the body and in the URL, in parsed JSON as well as in raw
// text (JSON-like members, name=value pairs, "Cookie:" and "Set-Cookie:" lines), and so is every
// single-sign-on service ticket ("HXMTKN...").
//
// Class-level only; call from any thread. Each line is one write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"

class MQVKNetworkLogger {
public:
    MQVKNetworkLogger() = delete;

    static constexpr const char* kMask = "<masked>";

    // `response` is the reply body (empty when there was none).
    static void logRequestWithURL(const orvo::Url& url, const std::string& method,
                                  const orvo::Data& response,
                                  const std::optional<orvo::Error>& error);
    // The body as masked text: with an error its UTF-8 text; without, pretty-printed JSON when
    // it parses, else its UTF-8 text.
    static std::string formattedData(const orvo::Data& data,
                                     const std::optional<orvo::Error>& error);

private:
    static bool isSecretName(std::string_view name);
    static orvo::Value maskedJSON(const orvo::Value& value);
    static std::string maskedText(const std::string& text);
};
