// stallwatch::posixFailure: a POSIX error of the daemon's own files, with the text a person reads.
#pragma once

#include <string>
#include <utility>

#include "platform/core/Error.h"

namespace stallwatch {

inline orvo::Error posixFailure(int code, std::string message) {
    return orvo::Error{orvo::kPosixErrorDomain,
                       code,
                       {{orvo::kLocalizedDescriptionKey, orvo::Value(std::move(message))}}};
}

}  // namespace stallwatch
