#include "platform/store/AttributeCodec.h"

#include <cmath>

#include "platform/core/Json.h"
#include "platform/store/ValueOrder.h"

namespace orvo::store::detail {

namespace {

bool isNumeric(const Value& v) {
    return v.isNumber() || v.isBool();
}

// Reals truncate (out of range or not a number: no value); unsigned keep their bit pattern.
std::optional<Value> integerOf(const Value& v) {
    if (v.kind() == Value::Kind::Unsigned) {
        return Value(static_cast<std::int64_t>(*v.unsignedValue()));
    }
    auto i = v.asInteger();
    return i ? Value(*i) : Value();
}

std::optional<Value> realOf(const Value& v) {
    const double d = *v.asReal();
    return std::isnan(d) ? Value() : Value(d);
}

}  // namespace

std::optional<Value> AttributeCodec::coerce(AttributeType type, const Value& value) {
    if (value.isNull() || type == AttributeType::Transformable) {
        return value;
    }
    switch (type) {
        case AttributeType::Integer64:
            return isNumeric(value) ? integerOf(value) : std::nullopt;
        case AttributeType::Boolean:
            return isNumeric(value) ? std::optional<Value>(Value(*value.asBool())) : std::nullopt;
        case AttributeType::Double:
            return isNumeric(value) ? realOf(value) : std::nullopt;
        case AttributeType::String:
        case AttributeType::Uri:
            return value.isText() ? std::optional<Value>(value) : std::nullopt;
        case AttributeType::Date:
            return value.date() != nullptr ? std::optional<Value>(value) : std::nullopt;
        case AttributeType::Binary:
            return value.data() != nullptr ? std::optional<Value>(value) : std::nullopt;
        case AttributeType::Transformable:
            break;
    }
    return value;
}

Value AttributeCodec::toStorage(AttributeType type, const Value& value) {
    if (value.isNull()) {
        return value;
    }
    if (type == AttributeType::Transformable) {
        return Value(Json::write(value));
    }
    return ValueOrder::storageForm(value);
}

Value AttributeCodec::fromStorage(AttributeType type, const Value& stored) {
    if (stored.isNull()) {
        return stored;
    }
    switch (type) {
        case AttributeType::Boolean:
            return Value(stored.asBool().value_or(false));
        case AttributeType::Integer64:
            return Value(stored.asInteger().value_or(0));
        case AttributeType::Double:
            return Value(stored.asReal().value_or(0));
        case AttributeType::Date:
            return Value(Date(stored.asReal().value_or(0)));
        case AttributeType::Transformable:
            return stored.isText() ? Json::parse(*stored.text()).value_or(Value()) : Value();
        default:
            return stored;
    }
}

}  // namespace orvo::store::detail
