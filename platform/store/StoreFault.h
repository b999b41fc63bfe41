// Programming faults of the object-graph store (internal to platform/store): misuse of the API
// (an unknown entity or key, a value of the wrong kind for an attribute, a model that does not hold
// together) ends the process with a message on stderr. Errors that a correct program can meet (a
// file that cannot be opened, a failed save) are returned as orvo::Error values instead.
#pragma once

#include <string_view>

namespace orvo::store::detail {

[[noreturn]] void fault(std::string_view message);

// Entity and property names are identifiers (a letter or '_', then letters, digits and '_'), so
// that they can name tables and columns and be joined into key paths; anything else is a fault.
void requireIdentifier(std::string_view name, std::string_view what);

}  // namespace orvo::store::detail
