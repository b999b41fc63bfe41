/*
 * Turns loosely typed portal values into booleans, integers, identifiers and dates, taking an
 * absent key as a null pointer. Plain integers fall back to 0, whereas identifiers are refused
 * when out of range, since a clipped one would match another object. QVKJSONDictionaryByID()
 * builds on the identifier reading to index a list.
 */
#include "model/import/QVKJSON.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/core/TextValues.h"

bool QVKJSONIsNull(const orvo::Value* value) {
    return value == nullptr || value->isNull();
}

const orvo::Value* QVKJSONValueOrNil(const orvo::Value* value) {
    return value != nullptr && value->isNull() ? nullptr : value;
}

orvo::Value QVKJSONStringOrEmpty(const orvo::Value* value) {
    return QVKJSONIsNull(value) ? orvo::Value("") : *value;
}

// Null is tested first because the truth value of nothing is false, the opposite of the default
// wanted here.
bool QVKJSONBoolDefaultYes(const orvo::Value* value) {
    return QVKJSONIsNull(value) || QVKJSONTruthValue(value);
}

const orvo::DateFormatter& QVKJSONDateFormatter() {
    // Never destroyed: imports on queue threads may still use it while the process exits.
    static const auto& formatter =
        *new const orvo::DateFormatter("yyyy-MM-dd'T'HH:mm:ss'Z'", "en_US_POSIX", "UTC");
    return formatter;
}

std::optional<orvo::Date> QVKJSONDateFromString(const orvo::Value* value) {
    if (value == nullptr || value->text() == nullptr) {
        return std::nullopt;
    }
    return QVKJSONDateFormatter().date(*value->text());
}

bool QVKJSONTruthValue(const orvo::Value* value) {
    if (value == nullptr) {
        return false;
    }
    // Texts are handled before asBool() so that they follow the text rule; the integer reading
    // below has the same order.
    if (const auto* text = value->text()) {
        return orvo::textBoolValue(*text);
    }
    return value->asBool().value_or(false);
}

std::int64_t QVKJSONIntegerValue(const orvo::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    if (const auto* text = value->text()) {
        return orvo::textIntegerValue(*text);
    }
    return value->asInteger().value_or(0);
}

namespace {

// The decimal integer at the start of the text (blanks and a sign first, as textIntegerValue
// reads it); nothing when its digits lie beyond the 64-bit range.
std::optional<std::int64_t> boundedTextInteger(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The negative range reaches one further: the limit is 9223372036854775807 for positive
    // numbers and 9223372036854775808 for negative ones.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so magnitude cannot pass the limit. After 922337203685477580,
        // a positive number may still take the digit 7, but with 8 the bound drops to
        // 922337203685477579 and the text is refused.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The negation is done unsigned, because the magnitude of the lowest 64-bit integer has no
    // positive signed counterpart.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::optional<std::int64_t> QVKJSONIdentifierValue(const orvo::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    if (const auto* text = value->text()) {
        return boundedTextInteger(*text);
    }
    if (value->kind() == orvo::Value::Kind::Unsigned) {
        return value->asInteger();  // nothing beyond the signed range
    }
    if (value->kind() == orvo::Value::Kind::Real) {
        const double real = *value->asReal();
        // 2^63 itself is excluded, as the largest signed value is 2^63 - 1, while -2^63 fits
        // exactly. Infinities and NaN have no integer value and are refused too.
        if (!std::isfinite(real) || real >= 0x1p63 || real < -0x1p63) {
            return std::nullopt;
        }
    }
    return QVKJSONIntegerValue(value);
}

QVKJSONObjectsByID QVKJSONDictionaryByID(const orvo::Array& array) {
    QVKJSONObjectsByID byID;
    byID.reserve(array.size());
    for (const auto& element : array) {
        if (!element.isDictionary()) {
            continue;
        }
        const orvo::Value* id = element.find("id");
        // Only an absent "id" drops the object here; an "id" that is present but holds JSON null
        // reads as 0 and is kept under that key.
        if (id == nullptr) {
            continue;
        }
        if (const auto identifier = QVKJSONIdentifierValue(id)) {
            byID.insert_or_assign(*identifier, &element);
        }
    }
    return byID;
}
