/*
 * Orders header names by their lower-case characters, so names that differ only in case are the
 * same key in an HttpHeaders map.
 */
#include "platform/net/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace orvo::net {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace orvo::net
