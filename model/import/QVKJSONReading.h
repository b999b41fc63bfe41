// Reading typed fields out of portal JSON, on top of the value functions of QVKJSON.h.
//
// A field is read from a value found in a JSON object (a null pointer for an absent key):
// - QVKJSONText: nothing for an absent key and the JSON null; a text as it is; any other kind as
//   its description (the number 5 reads "5"), so an unexpected kind never stops an import.
// - QVKJSONIntegerOrNil: nothing for an absent key and the JSON null; otherwise the integer value
//   of QVKJSONIntegerValue (identifiers given as decimal texts read as their number).
// - QVKJSONObjectsOf: the JSON objects of a list member, in order; other elements are skipped,
//   and an absent key or a value that is not an array gives none. The pointers point into the
//   list, which must outlive them.
// - QVKJSONArrayOrEmpty: the elements of an array value, or an empty array for any other kind (for
//   importers that take a whole list).
// - QVKJSONValuesEqual: equality of two JSON values as the portal means it: numbers (and truth
//   values, as 1 and 0) by numeric value, texts character for character, a number never equals a
//   text; other kinds by their contents.
//
// Pure functions, safe from any queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"

std::optional<std::string> QVKJSONText(const orvo::Value* value);
std::optional<std::int64_t> QVKJSONIntegerOrNil(const orvo::Value* value);
std::vector<const orvo::Value*> QVKJSONObjectsOf(const orvo::Value* list);
const orvo::Array& QVKJSONArrayOrEmpty(const orvo::Value& value);
bool QVKJSONValuesEqual(const orvo::Value& a, const orvo::Value& b);
