/*
 * Checks and measures UTF-8 by asking ICU for the converted length without a target buffer, so no
 * converted text is allocated.
 */
#include "sso/core/Utf8.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

namespace passvane::utf8 {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

bool preflightSucceeded(UErrorCode status) {
    // With a capacity of zero, ICU reports an overflow for a non-empty text and a missing
    // terminator for an empty one; both mean the measuring worked.
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

}  // namespace

bool isValid(std::string_view text) {
    if (text.size() > INT_MAX) {
        // ICU takes the length as a 32-bit signed integer.
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return preflightSucceeded(status);
}

std::size_t utf16Length(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    int32_t substitutions = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(),
                         static_cast<int32_t>(std::min<std::size_t>(text.size(), INT_MAX)),
                         kReplacementCharacter, &substitutions, &status);
    // A four-byte emoji counts as 2.
    return preflightSucceeded(status) ? static_cast<std::size_t>(length) : text.size();
}

}  // namespace passvane::utf8
