/*
 * Ends the process with a message on stderr when a caller misuses the store, and checks names by
 * the same exit.
 */
#include "platform/store/StoreFault.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvo::store::detail {

void fault(std::string_view message) {
    // The view need not end in a zero byte, so its size is passed as the precision.
    std::fprintf(stderr, "orvo::store programming fault: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    std::abort();
}

void requireIdentifier(std::string_view name, std::string_view what) {
    // The empty check comes first, so name[0] is not read from an empty view.
    bool valid = !name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) == 0;
    for (char c : name) {
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_');
    }
    if (!valid) {
        fault(std::string(what) + " \"" + std::string(name) + "\" is not an identifier");
    }
}

}  // namespace orvo::store::detail
