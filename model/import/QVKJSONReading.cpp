/*
 * Turns loosely typed JSON values into texts, integers and lists, and compares them. The text and
 * integer readers test for an absent or null value before converting, so null stays distinct from
 * 0 or an empty text. Equality sends pairs of numbers or truth values through the local helpers
 * and leaves other pairs to the value type's own comparison.
 */
#include "model/import/QVKJSONReading.h"

#include "model/import/QVKJSON.h"

namespace {

bool isNumeric(const orvo::Value& value) {
    return value.isNumber() || value.isBool();
}

bool isReal(const orvo::Value& value) {
    return value.kind() == orvo::Value::Kind::Real;
}

bool numbersEqual(const orvo::Value& a, const orvo::Value& b) {
    // One real operand is enough to compare both as reals, so 1 equals 1.0.
    if (isReal(a) || isReal(b)) {
        return a.asReal() == b.asReal();
    }
    if (a.kind() == orvo::Value::Kind::Unsigned || b.kind() == orvo::Value::Kind::Unsigned) {
        // A negative integer has no unsigned value, so -1 never matches a large unsigned number.
        return a.unsignedValue() && a.unsignedValue() == b.unsignedValue();
    }
    return a.asInteger() == b.asInteger();
}

}  // namespace

std::optional<std::string> QVKJSONText(const orvo::Value* value) {
    if (QVKJSONIsNull(value)) {
        return std::nullopt;
    }
    if (const std::string* text = value->text()) {
        return *text;
    }
    return value->description();
}

std::optional<std::int64_t> QVKJSONIntegerOrNil(const orvo::Value* value) {
    if (QVKJSONIsNull(value)) {
        return std::nullopt;
    }
    return QVKJSONIntegerValue(value);
}

std::vector<const orvo::Value*> QVKJSONObjectsOf(const orvo::Value* list) {
    std::vector<const orvo::Value*> objects;
    if (list == nullptr || !list->isArray()) {
        return objects;
    }
    for (const orvo::Value& element : *list->array()) {
        if (element.isDictionary()) {
            objects.push_back(&element);
        }
    }
    return objects;
}

// For an array the result refers into value itself, which must outlive it.
const orvo::Array& QVKJSONArrayOrEmpty(const orvo::Value& value) {
    static const auto& kEmpty = *new const orvo::Array();  // immortal: read by queues at exit
    const orvo::Array* array = value.array();
    return array != nullptr ? *array : kEmpty;
}

bool QVKJSONValuesEqual(const orvo::Value& a, const orvo::Value& b) {
    if (isNumeric(a) && isNumeric(b)) {
        return numbersEqual(a, b);
    }
    return a == b;
}
