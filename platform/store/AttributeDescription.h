// orvo::store::AttributeDescription: one attribute of an entity in a store model.
//
// Made by EntityDescription::addAttribute() and addTransientAttribute(). Values are orvo::Value of
// the kind the type names: Integer64 an Integer (read and written at 64 bits), Boolean a Bool,
// Double a Real, String and Uri a Text (a URI as its absolute text), Date a Date, Binary a Data,
// Transformable any Value (archived as JSON text: every JSON kind comes back as it was, binary data
// and dates inside come back as base64 text and seconds). Null means "no value" for every type. A
// transient attribute lives on the object only: it is never stored and reads its default again
// whenever the object's values are loaded from the store. Immutable once the model is in use.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/Value.h"

namespace orvo::store {

enum class AttributeType { Integer64, Boolean, Double, String, Date, Binary, Transformable, Uri };

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    Value defaultValue;  // given to new objects (and to transient values on every load)
    bool transient = false;
    // Stored with an index, for an attribute that fetches look objects up by (an identifier).
    bool indexed = false;

    // Set by the entity when the attribute is added: the attribute's slot in an object.
    std::size_t index = 0;
};

}  // namespace orvo::store
