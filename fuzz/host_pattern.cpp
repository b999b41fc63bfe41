// A host name made into a crash-log pattern: the escaped name must compile inside Ombrel's
// pattern and match a log name that holds the host name literally.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extensions/ombrel/Ombrel.h"
#include "platform/core/RegularExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string host(reinterpret_cast<const char*>(data), size);
    const std::string pattern = ".*" + Ombrel::escapedForPattern(host) + "\\.ips.*";
    auto expression =
        orvo::RegularExpression::make(pattern, orvo::RegularExpression::Options::None);
    if (!expression) {
        std::abort();  // a host name always makes a pattern that compiles
    }
    if (!expression->matches("Tessaweb-2026-01-01-" + host + ".ips")) {
        std::abort();  // and it matches that host's logs
    }
    return 0;
}
