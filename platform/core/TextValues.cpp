/*
 * Reads a truth value, an integer or a real from the start of a text. Each reader skips leading
 * white space and ignores whatever follows the part it understands, so none of them reports an
 * error.
 */
#include "platform/core/TextValues.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace orvo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimLeading(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

}  // namespace

bool textBoolValue(std::string_view text) {
    text = trimLeading(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    // Zeros are dropped so that the first other character decides: "007" is true through its 7,
    // while "0" runs out and "0.5" stops at the point, both false.
    while (!text.empty() && text.front() == '0') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    const char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int64_t textIntegerValue(std::string_view text) {
    text = trimLeading(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // The bound is checked before multiplying, so that no digits wrap around.
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // With the magnitude at 922337203685477580, a next digit 7 still fits and gives the
        // maximum; an 8 saturates, which for a negative number is exactly the minimum.
        if (magnitude > (static_cast<std::uint64_t>(kMax) - digit) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        }
        magnitude = magnitude * 10 + digit;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

double textRealValue(std::string_view text) {
    // strtod reads the C locale's decimal point: the process never changes LC_NUMERIC.
    const std::string copy(trimLeading(text));
    // strtod needs a terminated string, which a string_view doesn't promise, hence the copy.
    return std::strtod(copy.c_str(), nullptr);
}

}  // namespace orvo
