// How the store compares values (internal to platform/store). The in-memory evaluation of
// predicates and sorts uses these functions, and the SQL side registers the text functions with
// SQLite, so that both sides agree on every comparison.
//
// Values are compared in their storage form, the form SQLite holds: truth values as the integers
// 0 and 1, dates as real seconds since 1970, unsigned integers by their 64-bit pattern, a real
// that is not a number as null. Storage forms order as SQLite orders them: null, then numbers
// (integers and reals by exact value), then texts (by bytes), then binary data (by bytes).
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace orvo::store::detail {

class ValueOrder {
public:
    static Value storageForm(const Value& value);
    // Negative, zero or positive as a orders before, with or after b; both in storage form.
    static int compare(const Value& a, const Value& b);
    // Lower-case ASCII and Latin-1 letters; other bytes unchanged.
    static std::string fold(std::string_view text);
    // Texts folded, other values unchanged.
    static Value folded(const Value& value);
    // True only when both are texts.
    static bool beginsWith(const Value& text, const Value& prefix);
    static bool contains(const Value& text, const Value& part);
};

}  // namespace orvo::store::detail
