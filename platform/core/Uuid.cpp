/*
 * Makes random UUIDs and converts them to and from the 36-character text with dashes. The bytes
 * are the only state; parse() takes digits in either case, while string() writes capitals, so a
 * text in small letters comes back changed.
 */
#include "platform/core/Uuid.h"

#include <sys/random.h>

#include <cctype>

namespace orvo {
namespace {

constexpr std::size_t kTextLength = 36;

// Positions in the text, not in the bytes; string() has the matching byte indexes.
bool isDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

int hexValue(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
        return c - '0';
    }
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

Uuid Uuid::make() {
    Uuid uuid;
    std::size_t filled = 0;
    while (filled < uuid.bytes_.size()) {
        // Blocking getrandom only returns short or fails on a signal; try again then.
        ssize_t got = getrandom(uuid.bytes_.data() + filled, uuid.bytes_.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        }
    }
    // These bits must be set after the random fill, which would overwrite them. A byte 0xAB
    // becomes 0x4B here.
    uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

// Checks the form only, so a UUID of another version or variant is accepted too.
std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != kTextLength) {
        return std::nullopt;
    }
    Uuid uuid;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        int value = hexValue(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        // The first digit of a pair fills the high half: "4B" gives 0x40, then 0x4B. The OR relies
        // on the byte starting at zero.
        uuid.bytes_[nibble / 2] |= static_cast<std::uint8_t>(nibble % 2 ? value : value << 4);
        ++nibble;
    }
    return uuid;
}

std::string Uuid::string() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Before byte 6, twelve digits and one dash are written, which puts this dash at position
        // 13, as parse() expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes_[i] >> 4];
        text += kHex[bytes_[i] & 0xF];
    }
    return text;
}

}  // namespace orvo
