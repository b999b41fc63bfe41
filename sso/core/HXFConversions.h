// Conversions between texts, byte buffers, booleans and integers (foundation functions).
//
// Pure functions: any thread, no messages, failures are none or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"
#include "sso/core/HXFTypes.h"

// The text in the named encoding (an ICU converter name such as "UTF-8", "US-ASCII" or
// "ISO-8859-1") as a fresh string (c_str() is its NUL-terminated form); none for none, for a text
// that is not UTF-8 or has a character the encoding lacks, and for an empty text in an encoding
// other than UTF-8.
std::optional<std::string> HXFStringConvertToCString(HXFText text, const char* encoding);

// Pairs of characters read as base-16 numbers the way strtol reads them (a pair without a leading
// hexadecimal digit reads as 0, a sign is accepted), each giving its low 8 bits; none for none or
// a text of odd byte length.
std::optional<orvo::Data> HXFDataCreateFromByteString(HXFText hexadecimal);
// "%02X" per byte; none for none or no bytes.
std::optional<std::string> HXFDataCreateByteString(HXFBytes data);

// A number (or boolean) read as a real: 0 is false, anything else true; none for other values.
std::optional<bool> HXFNumberGetBooleanValue(const orvo::Value& number);
// Trimmed of white space: "NO", "FALSE", "0" (any case) are false; "YES", "TRUE" (any case) or a
// non-zero decimal value are true; anything else is none.
std::optional<bool> HXFStringGetBooleanValue(std::string_view text);
// None is false, a boolean is itself, numbers and texts go through the two functions above (none
// is false), every other value is false.
bool HXFGetBooleanValue(const std::optional<orvo::Value>& value);

// A number is written as a signed 64-bit integer (truncated, saturated) and the result says
// whether that was exact; a text writes its leading decimal integer (0 without one) and succeeds;
// none, a boolean or any other value fails and writes nothing.
bool HXFConvertTypeToInteger(const std::optional<orvo::Value>& value, std::int64_t* result);
