// RecordedRequest: one request as a test server received it, for tests to inspect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::testing {

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // the request target as sent: path and query
    // In the order received. cpp-httplib 0.11 percent-decodes every field value but "Location"
    // before anything sees it, so "%2B" in a field arrives here as "+".
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // empty for bodies the server streams elsewhere (uploads)

    // The first field of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

}  // namespace orvo::testing
