/*
 * Converts texts between encodings and to and from bytes, and reads booleans and integers out of
 * texts or typed values. A text goes through a pair of ICU converters unless the target is UTF-8,
 * where checking it is enough. The boolean readers are layered: a typed value is passed to the
 * text reader or the number reader, and none from either becomes false. Integers are chosen by the
 * kind of the value, with a helper that narrows reals and reports whether anything was lost.
 */
#include "sso/core/HXFConversions.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/core/StringFormat.h"
#include "platform/core/TextValues.h"
#include "sso/core/Utf8.h"

namespace {

struct ConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// A converter that stops at the first character it cannot map instead of substituting.
Converter strictConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // ICU functions return at once when the status already holds a failure, so the single check at
    // the end covers both callback settings.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

std::optional<std::string> convertedFromUtf8(std::string_view text, const char* encoding) {
    const Converter source = strictConverter("UTF-8");
    const Converter target = strictConverter(encoding);
    if (!source || !target) {
        return std::nullopt;
    }
    const std::size_t units = passvane::utf8::utf16Length(text);
    // With at least 1 byte per character this holds only for zero units, so an empty text ends
    // here as none before a buffer is made.
    if (units * static_cast<std::size_t>(ucnv_getMaxCharSize(target.get())) + 1 <= 1) {
        return std::nullopt;
    }
    // The ICU macro allows for ten units beyond the text: 5 units in ISO-8859-1, at 1 byte each,
    // get 15 bytes. The surplus is cut off after the conversion.
    std::string converted(UCNV_GET_MAX_BYTES_FOR_STRING(units, ucnv_getMaxCharSize(target.get())),
                          '\0');
    char* out = converted.data();
    const char* in = text.data();
    UErrorCode status = U_ZERO_ERROR;
    // The four null pivot arguments make ICU use its own intermediate UTF-16 buffer, which
    // requires the flush argument (the last true). The call moves out past the last byte written,
    // which gives the final length.
    ucnv_convertEx(target.get(), source.get(), &out, converted.data() + converted.size(), &in,
                   text.data() + text.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    converted.resize(static_cast<std::size_t>(out - converted.data()));
    return converted;
}

bool isSpace(char c) {
    // The cast is needed because a byte above 127 can be a negative char, for which std::isspace
    // is undefined.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The decimal number the text begins with; 0 when it begins with anything else.
double leadingDecimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // A digit or a point must follow the optional sign, so words such as "inf" and "nan" count as
    // 0 without being parsed. The parser gets the text with its sign.
    const bool numeric = !digits.empty() && (std::isdigit(static_cast<unsigned char>(digits[0])) ||
                                             digits.front() == '.');
    return numeric ? orvo::textRealValue(text) : 0.0;
}

// The real truncated towards zero and held within the signed 64-bit range; exact when nothing
// was lost.
bool realToInteger(double real, std::int64_t* result) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // NaN fails every ordered comparison, so it would pass the range test below and reach an
    // undefined cast.
    if (std::isnan(real)) {
        *result = 0;
        return false;
    }
    // 2^63 is an exact double but lies one above the largest result, hence >= at the top; -2^63 is
    // itself a valid result, hence < at the bottom. So 1e19 becomes the maximum with false, and
    // 2.7 passes on to become 2 with false.
    if (real >= kLimit || real < -kLimit) {
        *result = real > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
        return false;
    }
    *result = static_cast<std::int64_t>(real);
    return static_cast<double>(*result) == real;
}

}  // namespace

std::optional<std::string> HXFStringConvertToCString(HXFText text, const char* encoding) {
    if (!text || encoding == nullptr) {
        return std::nullopt;
    }
    // ucnv_compareNames ignores case and dashes, so "utf8" takes this branch too.
    if (ucnv_compareNames(encoding, "UTF-8") == 0) {
        return passvane::utf8::isValid(*text) ? std::optional<std::string>(*text) : std::nullopt;
    }
    return convertedFromUtf8(*text, encoding);
}

std::optional<orvo::Data> HXFDataCreateFromByteString(HXFText hexadecimal) {
    if (!hexadecimal || !passvane::utf8::isValid(*hexadecimal) || hexadecimal->size() % 2 != 0) {
        return std::nullopt;
    }
    orvo::Data bytes;
    bytes.reserve(hexadecimal->size() / 2);
    for (std::size_t i = 0; i < hexadecimal->size(); i += 2) {
        // The NUL keeps strtol within the two characters: "4F" gives 79, and "-1" gives -1, which
        // the mask turns into 0xFF.
        const char pair[3] = {(*hexadecimal)[i], (*hexadecimal)[i + 1], '\0'};
        bytes.push_back(static_cast<std::uint8_t>(std::strtol(pair, nullptr, 16) & 0xFF));
    }
    return bytes;
}

std::optional<std::string> HXFDataCreateByteString(HXFBytes data) {
    if (!data || data->empty()) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(data->size() * 2);
    for (const std::uint8_t byte : *data) {
        text += orvo::formatString("%02X", static_cast<unsigned>(byte));
    }
    return text;
}

std::optional<bool> HXFNumberGetBooleanValue(const orvo::Value& number) {
    if (!number.isNumber() && !number.isBool()) {
        return std::nullopt;
    }
    // The kind check above is what allows the dereference. NaN differs from 0 and so counts as
    // true.
    return *number.asReal() != 0;
}

std::optional<bool> HXFStringGetBooleanValue(std::string_view text) {
    text = trimmed(text);
    if (equalsIgnoringCase(text, "NO") || equalsIgnoringCase(text, "FALSE") || text == "0") {
        return false;
    }
    // As a number only the exact text "0" is false: "0.0" has the value 0, fails this test and
    // ends as none, while "-1" is true.
    if (equalsIgnoringCase(text, "YES") || equalsIgnoringCase(text, "TRUE") ||
        leadingDecimal(text) != 0) {
        return true;
    }
    return std::nullopt;
}

bool HXFGetBooleanValue(const std::optional<orvo::Value>& value) {
    if (!value) {
        return false;
    }
    if (const auto* text = value->text()) {
        return HXFStringGetBooleanValue(*text).value_or(false);
    }
    return HXFNumberGetBooleanValue(*value).value_or(false);
}

// False has two meanings: an inexact number has still been written to the result, while none or an
// unsupported kind leaves it untouched. A caller that ignores the return value must set the result
// beforehand.
bool HXFConvertTypeToInteger(const std::optional<orvo::Value>& value, std::int64_t* result) {
    if (!value) {
        return false;
    }
    if (const auto* text = value->text()) {
        *result = orvo::textIntegerValue(*text);
        return true;
    }
    switch (value->kind()) {
        case orvo::Value::Kind::Integer:
            *result = *value->asInteger();
            return true;
        // The value itself is not read: this kind is written as the signed maximum and reported as
        // inexact.
        case orvo::Value::Kind::Unsigned:
            *result = std::numeric_limits<std::int64_t>::max();
            return false;
        case orvo::Value::Kind::Real:
            return realToInteger(*value->asReal(), result);
        default:
            return false;
    }
}
