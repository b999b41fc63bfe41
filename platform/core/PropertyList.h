// orvo::PropertyList: XML and binary property lists to orvo::Value and back, on libplist.
//
// Property lists have no null: writing a Null (anywhere in the tree) fails. Integers keep their
// sign; Unsigned is written as an unsigned integer; dates and data map to their own kinds.
// Dates are written to the microsecond and must lie within about 68 years of 2001 (the
// property-list library counts their seconds in 32 bits); XML keeps whole seconds only.
// Reading detects the format (XML or binary) from the bytes. Stateless and thread-safe.
//
// Errors (domain kPropertyListErrorDomain): code 1 for bytes that are not a property list (or
// hold a kind Value has no place for, such as keyed-archive UIDs, or a dictionary key holding
// NUL, which Value could hold but the property-list library cannot), code 2 for a value that a
// property list cannot hold.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo {

class PropertyList {
public:
    enum class Format { Xml, Binary };

    static Result<Value> parse(const Data& bytes);
    static Result<Value> parse(std::string_view bytes);
    static Result<Data> write(const Value& value, Format format);
};

inline constexpr const char* kPropertyListErrorDomain = "PropertyListErrorDomain";

}  // namespace orvo
