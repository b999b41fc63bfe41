// Reading numbers and truth values out of texts, the way settings and portal JSON texts are read.
//
// textBoolValue: after leading white space, an optional sign and any zeros, the text is true when
// its next character is Y, y, T, t or a digit 1 to 9 ("YES", "true", "1", "+007"); otherwise false.
// textIntegerValue: a decimal integer read from the start (leading white space and a sign
// allowed); reading stops at the first other character; no digits give 0; values beyond the
// 64-bit range saturate. textRealValue: the same for a decimal real (C locale), 0 when none.
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvo {

bool textBoolValue(std::string_view text);
std::int64_t textIntegerValue(std::string_view text);
double textRealValue(std::string_view text);

}  // namespace orvo
