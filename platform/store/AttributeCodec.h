// Attribute values and their stored form (internal to platform/store).
//
// coerce() checks and normalises a value written to an attribute: Integer64 takes any number or
// truth value (reals truncate, unsigned integers keep their 64-bit pattern), Boolean and Double
// likewise, String and Uri take texts, Date dates, Binary data, Transformable anything; null is
// accepted by every type, and a real that is not a number (or, for Integer64, is out of range)
// becomes null. It refuses a value of the wrong kind.
//
// toStorage() gives the value in the form a SQLite column holds it (ValueOrder's storage form,
// Transformable archived as JSON text), fromStorage() reads it back. Pure functions.
#pragma once

#include <optional>

#include "platform/core/Value.h"
#include "platform/store/AttributeDescription.h"

namespace orvo::store::detail {

class AttributeCodec {
public:
    // Normalises the value in place (a value of the right kind is kept as it is, without a copy);
    // false, with the value untouched, for a value of the wrong kind.
    static bool coerce(AttributeType type, Value& value);
    static Value toStorage(AttributeType type, const Value& value);
    static Value fromStorage(AttributeType type, Value stored);
};

}  // namespace orvo::store::detail
