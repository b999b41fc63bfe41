// Text helpers of the HTTP layer.
//
// stringByPercentEncodingForHTTP() writes every character except the unreserved ones of RFC 3986
// (ASCII letters, digits, "-", ".", "_", "~") as the percent-encoding of its UTF-8 bytes, "%" and
// two upper-case hexadecimal digits per byte; the whole reserved set ":/?#[]@!$&'()*+,;=" is
// always escaped. Used for form bodies and for the single-sign-on cookie value. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

std::string stringByPercentEncodingForHTTP(std::string_view text);
