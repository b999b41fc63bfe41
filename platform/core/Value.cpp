/*
 * Converts, compares, prints and tears down a dynamic value held in one variant. The numeric
 * readers try one stored type after another and return an empty optional when none fits. Text
 * output starts in description() and runs through appendDescription(), whose container helpers
 * call it back for their elements, all appending to one string. Destruction empties nested
 * containers through a work list, so depth does not use up the stack.
 */
#include "platform/core/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <limits>

namespace orvo {

namespace {

constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Whole-number conversion of a real, refused when it has no 64-bit signed value.
std::optional<std::int64_t> truncated(double d) {
    // 2^63 is exactly representable; every double below it (and >= -2^63) converts.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The cast below drops the fraction towards zero: -2.7 gives -2.
    if (!(d >= -kLimit && d < kLimit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
}

std::string shortestReal(double d) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars writes no terminating NUL, so the end comes from result.ptr. The longest
    // shortest-form double takes 24 characters, which fits the 32.
    return std::string(buffer, result.ptr);
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendHex(std::string& out, const Data& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '<';
    for (std::uint8_t byte : data) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    out += '>';
}

// UTC, whole seconds: "2023-11-14T22:13:20Z".
void appendDate(std::string& out, const Date& date) {
    // floor() also rounds times before 1970 down: -0.5 becomes -1 and prints 1969-12-31T23:59:59Z,
    // where a plain cast would give 0.
    auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970()));
    std::tm parts{};
    char buffer[64];
    if (gmtime_r(&seconds, &parts) == nullptr ||
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
        out += shortestReal(date.secondsSince1970());
        return;
    }
    out += buffer;
}

void appendDescription(std::string& out, const Value& value, bool quoteText);

void appendArray(std::string& out, const Array& array) {
    out += '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendDescription(out, array[i], true);
    }
    out += ']';
}

void appendDictionary(std::string& out, const Dictionary& dictionary) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : dictionary) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendQuoted(out, key);
        out += ':';
        appendDescription(out, member, true);
    }
    out += '}';
}

// kind() is the index of the active variant member, so in each case the matching reader holds a
// value and is dereferenced unchecked. quoteText is false only for the outermost call, from
// description().
void appendDescription(std::string& out, const Value& value, bool quoteText) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out += "null";
            break;
        case Value::Kind::Bool:
            out += *value.asBool() ? "true" : "false";
            break;
        case Value::Kind::Integer:
            out += std::to_string(*value.asInteger());
            break;
        case Value::Kind::Unsigned:
            out += std::to_string(*value.unsignedValue());
            break;
        case Value::Kind::Real:
            out += shortestReal(*value.asReal());
            break;
        case Value::Kind::Text:
            if (quoteText) {
                appendQuoted(out, *value.text());
            } else {
                out += *value.text();
            }
            break;
        case Value::Kind::Data:
            appendHex(out, *value.data());
            break;
        case Value::Kind::Date:
            appendDate(out, *value.date());
            break;
        case Value::Kind::Array:
            appendArray(out, *value.array());
            break;
        case Value::Kind::Dictionary:
            appendDictionary(out, *value.dictionary());
            break;
    }
}

}  // namespace

// For [[1,2],3] the list starts as [1,2] and 3. 3 is dropped, then [1,2] is taken off, its 1 and 2
// go onto the list, and the emptied array dies without calling back here.
void Value::destroyElements() {
    // Children are detached level by level, so each one dies with no elements of its own.
    std::vector<Value> pending;
    moveElementsTo(pending);
    while (!pending.empty()) {
        Value last = std::move(pending.back());
        pending.pop_back();
        last.moveElementsTo(pending);
    }
}

void Value::moveElementsTo(std::vector<Value>& out) {
    if (Array* elements = array()) {
        std::move(elements->begin(), elements->end(), std::back_inserter(out));
        // Moving leaves the elements behind as shells; without clear(), holdsElements() would stay
        // true and the destructor would come back here. The dictionary branch clears for the same
        // reason.
        elements->clear();
    } else if (Dictionary* members = dictionary()) {
        for (auto& [key, member] : *members) {
            out.push_back(std::move(member));
        }
        members->clear();
    }
}

Value::Value(unsigned long long u) {
    // Gives each whole number one kind: 5 becomes Integer whichever integer type it came in, and
    // 2^63 is the first to become Unsigned.
    if (u <= kInt64Max) {
        v_ = static_cast<std::int64_t>(u);
    } else {
        v_ = static_cast<std::uint64_t>(u);
    }
}

bool Value::isNumber() const {
    Kind k = kind();
    return k == Kind::Integer || k == Kind::Unsigned || k == Kind::Real;
}

std::optional<bool> Value::asBool() const {
    if (const bool* b = std::get_if<bool>(&v_)) {
        return *b;
    }
    // Bool is already handled, so asReal() adds just the number kinds here. NaN is unequal to zero
    // and reads as true.
    if (auto real = asReal()) {
        return *real != 0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) {
        return *i;
    }
    if (const auto* u = std::get_if<std::uint64_t>(&v_)) {
        return *u <= kInt64Max ? std::optional<std::int64_t>(static_cast<std::int64_t>(*u))
                               : std::nullopt;
    }
    if (const double* d = std::get_if<double>(&v_)) {
        return truncated(*d);
    }
    if (const bool* b = std::get_if<bool>(&v_)) {
        return *b ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<double> Value::asReal() const {
    if (const double* d = std::get_if<double>(&v_)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v_)) {
        // Above 2^53 the result may be rounded: 9007199254740993 reads as 9007199254740992.
        return static_cast<double>(*i);
    }
    if (const auto* u = std::get_if<std::uint64_t>(&v_)) {
        return static_cast<double>(*u);
    }
    if (const bool* b = std::get_if<bool>(&v_)) {
        return *b ? 1.0 : 0.0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Value::textAsInteger() const {
    const std::string* s = text();
    if (s == nullptr) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    const char* end = s->data() + s->size();
    auto [ptr, ec] = std::from_chars(s->data(), end, result);
    // The whole text must be used up, so "12a", "12 " and the empty text fail. from_chars also
    // takes no leading space or plus sign, and reports 9223372036854775808 as out of range.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return result;
}

std::optional<double> Value::textAsReal() const {
    const std::string* s = text();
    if (s == nullptr) {
        return std::nullopt;
    }
    double result = 0;
    const char* end = s->data() + s->size();
    auto [ptr, ec] = std::from_chars(s->data(), end, result);
    // from_chars accepts "inf" and "nan", so isfinite() is needed to turn them away. "1e3" gives
    // 1000.
    if (ec != std::errc() || ptr != end || !std::isfinite(result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::uint64_t> Value::unsignedValue() const {
    if (const auto* u = std::get_if<std::uint64_t>(&v_)) {
        return *u;
    }
    if (const auto* i = std::get_if<std::int64_t>(&v_); i != nullptr && *i >= 0) {
        return static_cast<std::uint64_t>(*i);
    }
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const Dictionary* d = dictionary();
    if (d == nullptr) {
        return nullptr;
    }
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::string Value::description() const {
    std::string out;
    appendDescription(out, *this, false);
    return out;
}

bool operator==(const Value& a, const Value& b) {
    // Different kinds are equal only when both are whole numbers with the same unsigned value. So
    // 1 differs from 1.0 and from true, and a negative Integer, which has no unsigned value,
    // equals no Unsigned.
    if (a.kind() != b.kind()) {
        bool integers = (a.kind() == Value::Kind::Integer || a.kind() == Value::Kind::Unsigned) &&
                        (b.kind() == Value::Kind::Integer || b.kind() == Value::Kind::Unsigned);
        return integers && a.unsignedValue() && a.unsignedValue() == b.unsignedValue();
    }
    return a.v_ == b.v_;
}

}  // namespace orvo
