// orvo::Json: JSON text to orvo::Value and back, on nlohmann-json.
//
// Reading keeps the number kinds: an integer literal is Integer (Unsigned only above the signed
// 64-bit range), a literal with a fraction or exponent is Real, true/false are Bool, null is
// Null. Duplicate keys keep the last value. Writing gives compact text with keys in sorted order;
// Data is written as base64 text and Date as seconds since 1970 (JSON has neither kind); a real
// that is not finite is written as null, and text that is not valid UTF-8 gets U+FFFD in place
// of the faulty bytes. Text nested deeper than kMaxDepth arrays and objects is refused with a
// parse error at the byte that opens the first container too deep.
// Stateless; every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/Value.h"

namespace orvo {

class Json {
public:
    static constexpr std::size_t kMaxDepth = 512;

    struct Options {
        bool pretty = false;  // indent by two blanks, one member per line
    };

    // The value, or an Error (domain kJsonErrorDomain, code 1) naming the byte offset.
    static Result<Value> parse(std::string_view text);
    static std::string write(const Value& value, Options options);
    static std::string write(const Value& value) { return write(value, Options{}); }
};

inline constexpr const char* kJsonErrorDomain = "JsonErrorDomain";
// User-info key of a parse error: the offset (Integer) of the byte where the text stops being
// JSON, or the text's length when it ends too early.
inline constexpr const char* kJsonErrorOffsetKey = "JsonErrorOffset";

}  // namespace orvo
