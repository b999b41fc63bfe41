// Facts about UTF-8 texts that the foundation functions need (internal to the library).
//
// The library's texts are UTF-8 std::strings; the original counting unit of a text's length is
// the UTF-16 code unit, which several wire formats depend on. Pure functions on ICU, any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace passvane::utf8 {

// Whether the bytes are well-formed UTF-8 (an embedded zero byte is a character like any other).
bool isValid(std::string_view text);

// The number of UTF-16 code units of the text; each ill-formed sequence counts as one unit.
std::size_t utf16Length(std::string_view text);

}  // namespace passvane::utf8
