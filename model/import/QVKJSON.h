// Reading portal JSON: the value functions every entity importer uses.
//
// A JSON object is read with find(key): a null pointer is an absent key ("nothing"), which is
// distinct from a present JSON null. The truth value of a value: a boolean is itself, a number is
// true when not zero, a text follows orvo::textBoolValue, nothing (and any other kind) is false.
// The integer value: a number truncated to 64 bits, a text read as a decimal integer from its
// start, nothing (and any other kind) 0.
//
// Pure functions, safe from any queue; the shared portal date formatter is made once, under a
// once-only guard, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/core/Date.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Value.h"

bool QVKJSONIsNull(const orvo::Value* value);
// Nothing for the JSON null, otherwise the argument unchanged.
const orvo::Value* QVKJSONValueOrNil(const orvo::Value* value);
// The empty text for nothing and the JSON null, otherwise the value unchanged (no type check).
orvo::Value QVKJSONStringOrEmpty(const orvo::Value* value);
// True for nothing and the JSON null, otherwise the value's truth value.
bool QVKJSONBoolDefaultYes(const orvo::Value* value);

// The portal's one date form: "yyyy-MM-dd'T'HH:mm:ss'Z'" in "en_US_POSIX" at UTC.
const orvo::DateFormatter& QVKJSONDateFormatter();
// Nothing for nothing, a value that is not a text, or a text not of the portal's form.
std::optional<orvo::Date> QVKJSONDateFromString(const orvo::Value* value);

bool QVKJSONTruthValue(const orvo::Value* value);
std::int64_t QVKJSONIntegerValue(const orvo::Value* value);
// An object's identifier ("id"): its integer value (0 for nothing), or no identifier at all for a
// number or a text whose digits lie beyond the 64-bit range, so that such an object is refused
// rather than taken for another one.
std::optional<std::int64_t> QVKJSONIdentifierValue(const orvo::Value* value);

// The array's JSON objects by the identifier value of their "id", a later object replacing an
// earlier one with the same id; elements that are not objects, lack "id" or have an identifier
// out of range are dropped. The
// pointers point into the array, which must outlive the result.
using QVKJSONObjectsByID = std::unordered_map<std::int64_t, const orvo::Value*>;
QVKJSONObjectsByID QVKJSONDictionaryByID(const orvo::Array& array);
