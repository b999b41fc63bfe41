// orvo::PropertyList: XML and binary property lists to orvo::Value and back, on libplist.
//
// Property lists have no null: writing a Null (anywhere in the tree) fails. Integers keep their
// sign; Unsigned is written as an unsigned integer; dates and data map to their own kinds.
// Reading detects the format (XML or binary) from the bytes. Stateless and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Value.h"

namespace orvo {

class PropertyList {
public:
    enum class Format { Xml, Binary };

    static std::optional<Value> parse(const Data& bytes, Error* error = nullptr);
    static std::optional<Value> parse(std::string_view bytes, Error* error = nullptr);
    static std::optional<Data> write(const Value& value, Format format, Error* error = nullptr);
};

inline constexpr const char* kPropertyListErrorDomain = "PropertyListErrorDomain";

}  // namespace orvo
