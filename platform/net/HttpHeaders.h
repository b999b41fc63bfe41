// orvo::net::HttpHeaders: the header fields of a request or a response, by name.
//
// Names compare without regard to case ("content-type" finds "Content-Type"); a map keeps one
// value per name, so fields that a reply repeats are joined with ", " (the cookie store reads the
// reply's "Set-Cookie" lines one by one before they are joined). A plain value type.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvo::net {

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using HttpHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

}  // namespace orvo::net
