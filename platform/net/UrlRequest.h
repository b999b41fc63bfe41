// orvo::net::UrlRequest: what a task sends: a URL, a method, header fields and an optional body.
//
// A plain value, copied into the task that sends it. A request without `timeoutInterval` takes
// the session configuration's request time-out. Header fields given here win over the session's
// additional headers of the same name.
#pragma once

#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/Url.h"
#include "platform/core/Value.h"
#include "platform/net/HttpHeaders.h"

namespace orvo::net {

struct UrlRequest {
    explicit UrlRequest(Url u) : url(std::move(u)) {}

    Url url;
    std::string httpMethod = "GET";
    HttpHeaders headers;
    std::optional<Data> body;
    // The longest time the transfer may go without sending or receiving a byte.
    std::optional<Clock::Duration> timeoutInterval;
};

}  // namespace orvo::net
