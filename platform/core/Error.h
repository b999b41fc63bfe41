// orvo::Error: a failure as data: a domain, an integer code and a user-info dictionary.
//
// Operations that can fail return or pass an Error (usually as std::optional<Error>, empty on
// success). Errors are plain values, copied freely between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace orvo {

struct Error {
    std::string domain;
    std::int64_t code = 0;
    Dictionary userInfo;

    // "Error Domain=<domain> Code=<code>" followed by the user info when it is not empty.
    std::string description() const;
    // The text under kLocalizedDescriptionKey when the user info has one, for a person to read
    // (a program's message); description() otherwise.
    std::string localizedDescription() const;

    // The error this one stands on, kept in the user info under kUnderlyingErrorKey as the
    // dictionary {"domain", "code", "userInfo"}; none when absent or not of that form.
    std::optional<Error> underlyingError() const;
    void setUnderlyingError(const Error& underlying);

    friend bool operator==(const Error&, const Error&) = default;
};

// The POSIX errno domain, for file and socket failures.
inline constexpr const char* kPosixErrorDomain = "PosixErrorDomain";
// User-info key holding a human-readable description.
inline constexpr const char* kLocalizedDescriptionKey = "LocalizedDescription";
// User-info key holding the underlying error.
inline constexpr const char* kUnderlyingErrorKey = "UnderlyingError";

}  // namespace orvo
