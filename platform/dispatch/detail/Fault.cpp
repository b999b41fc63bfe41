/*
 * Prints the message by explicit length, since a string_view need not be null-terminated, then
 * flushes and aborts.
 */
#include "platform/dispatch/detail/Fault.h"

#include <cstdio>
#include <cstdlib>

namespace orvo::detail {

void fault(std::string_view message) {
    std::fprintf(stderr, "orvo dispatch fault: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace orvo::detail
