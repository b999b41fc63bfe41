// Programming faults of the dispatch layer (internal to platform/dispatch): misuse that would
// otherwise deadlock or corrupt state ends the process with a message on stderr.
#pragma once

#include <string_view>

namespace orvo::detail {

[[noreturn]] void fault(std::string_view message);

}  // namespace orvo::detail
