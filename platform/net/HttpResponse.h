// orvo::net::HttpResponse: the status line and header fields of an HTTP reply. A plain value.
#pragma once

#include "platform/core/Url.h"
#include "platform/net/HttpHeaders.h"

namespace orvo::net {

struct HttpResponse {
    explicit HttpResponse(Url u) : url(std::move(u)) {}

    Url url;  // the URL the reply answers
    int statusCode = 0;
    HttpHeaders headers;
};

}  // namespace orvo::net
