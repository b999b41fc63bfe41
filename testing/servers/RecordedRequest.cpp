/*
 * Looks up a request header by name, ignoring ASCII case.
 */
#include "testing/servers/RecordedRequest.h"

#include <strings.h>

namespace orvo::testing {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        // Sizes are compared first, since strncasecmp reads name.size() bytes from both and a
        // string_view need not end in a null.
        if (field.size() == name.size() &&
            ::strncasecmp(field.data(), name.data(), name.size()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace orvo::testing
