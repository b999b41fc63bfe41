// orvo::Value: one dynamic value for JSON and property lists.
//
// A Value is null, a boolean, a signed integer, an unsigned integer (only for numbers above the
// signed range), a real, a text, binary data, a date, an array or a dictionary. Values are plain
// copyable data with no shared state; a const Value may be read from several threads at once.
// Destroying a Value does not recurse, so a value nested however deep is freed in constant stack.
//
// An absent dictionary key is a null pointer from find(); the JSON null is a present Value of
// kind Null. The two are never confused: importers tell them apart per key.
//
// Conversions never throw. The as*() readers return std::nullopt when the kind does not convert;
// the numeric readers accept any number kind and booleans (true is 1), and read a text as a number
// only through the explicit textAsInteger() and textAsReal().
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Date.h"

namespace orvo {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

class Value {
public:
    enum class Kind { Null, Bool, Integer, Unsigned, Real, Text, Data, Date, Array, Dictionary };

    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned u) : v_(std::int64_t{u}) {}
    Value(unsigned long u) : Value(static_cast<unsigned long long>(u)) {}
    Value(unsigned long long u);
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(orvo::Data d) : v_(std::move(d)) {}
    Value(orvo::Date d) : v_(d) {}
    Value(orvo::Array a) : v_(std::move(a)) {}
    Value(orvo::Dictionary d) : v_(std::move(d)) {}
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    Value& operator=(const Value&) = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() {
        if (holdsElements()) {
            destroyElements();
        }
    }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const;  // Integer, Unsigned or Real (not Bool)
    bool isText() const { return kind() == Kind::Text; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    std::optional<bool> asBool() const;                 // Bool, or a number (non-zero is true)
    std::optional<std::int64_t> asInteger() const;      // numbers, Bool; reals truncate if in range
    std::optional<double> asReal() const;               // numbers and Bool
    std::optional<std::int64_t> textAsInteger() const;  // a Text holding a whole decimal number
    std::optional<double> textAsReal() const;           // a Text holding a decimal number

    const std::string* text() const { return std::get_if<std::string>(&v_); }
    const orvo::Data* data() const { return std::get_if<orvo::Data>(&v_); }
    const orvo::Date* date() const { return std::get_if<orvo::Date>(&v_); }
    const orvo::Array* array() const { return std::get_if<orvo::Array>(&v_); }
    const orvo::Dictionary* dictionary() const { return std::get_if<orvo::Dictionary>(&v_); }
    orvo::Array* array() { return std::get_if<orvo::Array>(&v_); }
    orvo::Dictionary* dictionary() { return std::get_if<orvo::Dictionary>(&v_); }
    std::optional<std::uint64_t> unsignedValue() const;  // Unsigned, or a non-negative Integer

    // Dictionary lookup: nullptr when this is not a dictionary or the key is absent.
    const Value* find(std::string_view key) const;

    // Short text for logs and "%@": texts as they are, numbers in shortest form, everything else
    // as compact JSON-like text (texts quoted inside containers, data as "<0a1b>", dates as
    // "2023-11-14T22:13:20Z").
    std::string description() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    bool holdsElements() const {
        const auto* elements = std::get_if<orvo::Array>(&v_);
        const auto* members = std::get_if<orvo::Dictionary>(&v_);
        return (elements != nullptr && !elements->empty()) ||
               (members != nullptr && !members->empty());
    }
    void destroyElements();
    // Moves the elements of an array or dictionary to `out`, leaving this container empty.
    void moveElementsTo(std::vector<Value>& out);

    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, orvo::Data,
                 orvo::Date, orvo::Array, orvo::Dictionary>
        v_{nullptr};
};

}  // namespace orvo
