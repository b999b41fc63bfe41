/*
 * Turns values into the form SQLite holds and orders two such forms as SQLite would. The
 * comparison ranks the kinds first and looks at the contents only when the ranks agree, so both
 * sides must have gone through storageForm beforehand. Prefix and substring tests match bytes as
 * they stand; a caller that wants to ignore case folds both texts first. Nothing is kept between
 * calls.
 */
#include "platform/store/ValueOrder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvo::store::detail {

namespace {

// Integers and reals share a rank so that they meet by value. Kinds outside the storage forms,
// such as an unconverted date, share rank 4, where compare calls any two of them equal.
int rank(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Integer:
        case Value::Kind::Real:
            return 1;
        case Value::Kind::Text:
            return 2;
        case Value::Kind::Data:
            return 3;
        default:
            return 4;
    }
}

template <class T>
int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Exact comparison of an integer with a real, as SQLite does it.
int compareIntegerReal(std::int64_t i, double r) {
    // The limits are -2^63 and 2^63, both exact as doubles. Beyond them the cast below would be
    // undefined, and 2^63 itself is already one above the largest integer. A NaN would slip past
    // both tests, which is why storageForm makes it null.
    if (r < -9223372036854775808.0) {
        return 1;
    }
    if (r >= 9223372036854775808.0) {
        return -1;
    }
    const auto whole = static_cast<std::int64_t>(r);  // truncates toward zero
    // Comparing as integers keeps neighbours such as 2^53 and 2^53 + 1 apart, which a conversion
    // to double would merge. With 2 against 2.5 the whole parts agree and the fraction 0.5 gives
    // -1; with -2 against -2.5 the fraction -0.5 gives 1.
    if (i != whole) {
        return sign(i, whole);
    }
    const double fraction = r - static_cast<double>(whole);
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

int compareNumbers(const Value& a, const Value& b) {
    const bool aInt = a.kind() == Value::Kind::Integer;
    const bool bInt = b.kind() == Value::Kind::Integer;
    if (aInt && bInt) {
        return sign(*a.asInteger(), *b.asInteger());
    }
    if (aInt) {
        return compareIntegerReal(*a.asInteger(), *b.asReal());
    }
    if (bInt) {
        return -compareIntegerReal(*b.asInteger(), *a.asReal());
    }
    return sign(*a.asReal(), *b.asReal());
}

int compareBytes(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    const std::size_t common = aSize < bSize ? aSize : bSize;
    // An empty side may have a null pointer, which memcmp must not get. When the common bytes
    // agree the shorter side orders first, so "ab" comes before "abc".
    const int c = common == 0 ? 0 : std::memcmp(a, b, common);
    return c != 0 ? (c < 0 ? -1 : 1) : sign(aSize, bSize);
}

}  // namespace

Value ValueOrder::storageForm(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Bool:
            return Value(std::int64_t{*value.asBool() ? 1 : 0});
        case Value::Kind::Unsigned:
            // Values above the signed range wrap: the largest unsigned integer becomes -1 and
            // orders below 0.
            return Value(static_cast<std::int64_t>(*value.unsignedValue()));
        case Value::Kind::Real:
            return std::isnan(*value.asReal()) ? Value() : value;
        case Value::Kind::Date:
            return Value(value.date()->secondsSince1970());
        default:
            return value;
    }
}

int ValueOrder::compare(const Value& a, const Value& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) {
        return sign(ra, rb);
    }
    switch (ra) {
        case 1:
            return compareNumbers(a, b);
        case 2:
            return compareBytes(a.text()->data(), a.text()->size(), b.text()->data(),
                                b.text()->size());
        case 3:
            return compareBytes(a.data()->data(), a.data()->size(), b.data()->data(),
                                b.data()->size());
        default:
            return 0;
    }
}

std::string ValueOrder::fold(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (but U+00D7, the multiplication sign) are 0xC3 0x80..0x9E.
            auto next = static_cast<unsigned char>(out[i + 1]);
            // For example 0xC3 0x89 (É) becomes 0xC3 0xA9 (é). The length stays the same, so
            // folding in place works.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                out[i + 1] = static_cast<char>(next + 0x20);
            }
            // Steps over the second byte of the pair, changed or not, so that it is not examined
            // as a lead byte.
            ++i;
        }
    }
    return out;
}

Value ValueOrder::folded(const Value& value) {
    return value.isText() ? Value(fold(*value.text())) : value;
}

bool ValueOrder::beginsWith(const Value& text, const Value& prefix) {
    return text.isText() && prefix.isText() && text.text()->starts_with(*prefix.text());
}

bool ValueOrder::contains(const Value& text, const Value& part) {
    return text.isText() && part.isText() && text.text()->find(*part.text()) != std::string::npos;
}

}  // namespace orvo::store::detail
