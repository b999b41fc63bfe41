// Text helpers of the user-interface layer. Texts on screen are UTF-16 (std::u16string), since
// lengths, limits, carets and ranges count UTF-16 code units; the rest of the system speaks UTF-8.
//
// Conversions replace ill-formed sequences with U+FFFD. Pure functions on ICU; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvo {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Removes the white-space characters that are not line breaks (the space separators and the
// tab) from both ends.
std::u16string trimmingBlanks(std::u16string_view text);

// The text in lower case by the root locale's rules.
std::u16string lowercased(std::u16string_view text);

// The first `units` UTF-16 code units of the text, one fewer when the cut would split a
// surrogate pair.
std::u16string_view prefixOfUnits(std::u16string_view text, std::size_t units);

}  // namespace orvo
