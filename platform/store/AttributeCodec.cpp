/*
 * Converts attribute values on their way into an object and to and from SQLite columns. coerce()
 * settles a written value's kind for the attribute's type; toStorage() then gives the column form
 * without checking the kind again, and fromStorage() uses the type to rebuild a kind the column
 * does not record. Null passes through all three unchanged.
 */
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
Value integerOf(const Value& v) {
    // The cast keeps all 64 bits, so 18446744073709551615 becomes -1.
    if (v.kind() == Value::Kind::Unsigned) {
        return Value(static_cast<std::int64_t>(*v.unsignedValue()));
    }
    auto i = v.asInteger();
    return i ? Value(*i) : Value();
}

Value realOf(const Value& v) {
    // The caller must have checked isNumeric(), as the optional is read without a test.
    const double d = *v.asReal();
    return std::isnan(d) ? Value() : Value(d);
}

}  // namespace

bool AttributeCodec::coerce(AttributeType type, Value& value) {
    if (value.isNull()) {
        return true;
    }
    switch (type) {
        case AttributeType::Integer64:
            if (isNumeric(value) && value.kind() != Value::Kind::Integer) {
                value = integerOf(value);
            }
            // Null is tested too because integerOf() may just have made one: a real that is not a
            // number ends as null and is accepted, while a text fails both tests and is refused.
            return isNumeric(value) || value.isNull();
        case AttributeType::Boolean:
            if (isNumeric(value) && !value.isBool()) {
                value = Value(*value.asBool());
            }
            return value.isBool();
        case AttributeType::Double:
            if (isNumeric(value)) {
                value = realOf(value);
            }
            return isNumeric(value) || value.isNull();
        case AttributeType::String:
        case AttributeType::Uri:
            return value.isText();
        case AttributeType::Date:
            return value.date() != nullptr;
        case AttributeType::Binary:
            return value.data() != nullptr;
        case AttributeType::Transformable:
            return true;
    }
    return true;
}

Value AttributeCodec::toStorage(AttributeType type, const Value& value) {
    if (value.isNull()) {
        return value;
    }
    if (type == AttributeType::Transformable) {
        // Null has already returned above, so it stays a null column value and does not become the
        // JSON text null.
        return Value(Json::write(value));
    }
    return ValueOrder::storageForm(value);
}

Value AttributeCodec::fromStorage(AttributeType type, Value stored) {
    if (stored.isNull()) {
        return stored;
    }
    // A stored value that does not convert reads as false or 0; an archive that is not text or
    // does not parse reads as null.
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
            return stored.isText() ? Json::parse(*stored.text()).valueOr(Value()) : Value();
        default:
            return stored;
    }
}

}  // namespace orvo::store::detail
