// Lets GoogleTest print orvo::Value in failure messages: the kind's number, then the description.
#pragma once

#include <ostream>

#include "platform/core/Value.h"

namespace orvo {

inline void PrintTo(const Value& value, std::ostream* out) {
    *out << "kind " << static_cast<int>(value.kind()) << ": " << value.description();
}

}  // namespace orvo
