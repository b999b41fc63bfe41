/*
 * Builds the faults a test server can be told to apply, each factory setting the kind and the
 * fields that kind uses and leaving the others at their defaults.
 */
#include "testing/servers/ServerFault.h"

namespace orvo::testing {

ServerFault ServerFault::withStatus(int status, std::string body) {
    ServerFault fault;
    fault.kind = Kind::status;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

ServerFault ServerFault::withErrorEntry(std::int64_t code, std::string message, int status) {
    ServerFault fault;
    fault.kind = Kind::errorEntry;
    fault.status = status;
    fault.code = code;
    fault.message = std::move(message);
    return fault;
}

// The status stays at its default of 500 here, which does not describe the delayed answer.
ServerFault ServerFault::delayedBy(std::chrono::milliseconds delay) {
    ServerFault fault;
    fault.kind = Kind::delay;
    fault.delay = delay;
    return fault;
}

ServerFault ServerFault::dropped() {
    ServerFault fault;
    fault.kind = Kind::drop;
    return fault;
}

}  // namespace orvo::testing
