// Whether a text has a shape: '#' in the shape stands for one decimal digit, 'X' for one
// upper-case hexadecimal digit, every other character for itself (tests only; no regular
// expressions, whose library code trips the compiler's warnings in sanitizer builds).
#pragma once

#include <cctype>
#include <string_view>

inline bool hasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool ok = shape[i] == '#'   ? std::isdigit(c) != 0
                  : shape[i] == 'X' ? (std::isdigit(c) || (c >= 'A' && c <= 'F'))
                                    : text[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}
