/*
 * Converts between UTF-8 and UTF-16 through ICU, and trims, cuts and lowercases UTF-16 text
 * without splitting surrogate pairs. The results are new strings, except for prefixOfUnits(),
 * whose view is valid only as long as the caller's text.
 */
#include "platform/ui/Utf16.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace orvo {

std::u16string toUtf16(std::string_view utf8) {
    // ICU puts U+FFFD in place of ill-formed bytes, so bad input does not fail.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUtf8(std::u16string_view utf16) {
    icu::UnicodeString text(utf16.data(), static_cast<std::int32_t>(utf16.size()));
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace {

bool isBlank(char32_t c) {
    // The space separators include the no-break space but neither tab, hence its own test, nor
    // newline, which therefore stops the trimming.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

}  // namespace

std::u16string trimmingBlanks(std::u16string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        UChar32 c;
        std::size_t next = begin;
        U16_NEXT(text.data(), next, text.size(), c);
        if (!isBlank(static_cast<char32_t>(c))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    // Bounded by `begin`, so a text of blanks alone ends up empty.
    while (end > begin) {
        UChar32 c;
        std::size_t previous = end;
        U16_PREV(text.data(), begin, previous, c);
        if (!isBlank(static_cast<char32_t>(c))) {
            break;
        }
        end = previous;
    }
    return std::u16string(text.substr(begin, end - begin));
}

std::u16string_view prefixOfUnits(std::u16string_view text, std::size_t units) {
    if (units >= text.size()) {
        return text;
    }
    // A cut inside a pair moves back by one: "a" followed by a pair, cut at 2 units, gives just
    // "a".
    if (units > 0 && U16_IS_LEAD(text[units - 1]) && U16_IS_TRAIL(text[units])) {
        --units;
    }
    return text.substr(0, units);
}

std::u16string lowercased(std::u16string_view text) {
    icu::UnicodeString value(text.data(), static_cast<std::int32_t>(text.size()));
    // The root locale keeps the result independent of the machine's language: "I" becomes "i"
    // under Turkish settings too.
    value.toLower(icu::Locale::getRoot());
    return std::u16string(value.getBuffer(), static_cast<std::size_t>(value.length()));
}

}  // namespace orvo
